// The buffered record reader against the stream reader, which applies the
// field rules one byte at a time: over generated awkward files (quoted
// fields, commas, lone line feeds and carriage returns, NULs, blanks and tabs,
// files ending inside a record, lines longer than the buffer) and buffers of
// many sizes, both must give the same records.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "log/log_file.h"
#include "log_fixture.h"

namespace tavrin {
namespace {

using namespace std::string_literals;

// Buffer sizes from one byte (every record crosses the buffer's end) to the
// reader's own.
const std::vector<size_t> kBlockSizes = {1, 2, 3, 7, 16, 63, 64, 65, 200, 4096, RecordReader::kDefaultBlock};

// A temporary file holding `bytes`, open for reading at its start.
std::FILE* fileOf(const std::string& bytes) {
  std::FILE* file = std::tmpfile();
  if (!file) return nullptr;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  return file;
}

std::string escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\\') out += "\\\\";
    else if (c < 32 || c > 126) out += "\\x" + std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15];
    else out += static_cast<char>(c);
  }
  return out;
}

class Generator {
 public:
  explicit Generator(uint32_t seed) : random_(seed) {}

  // Pieces that meet every field rule, strung together at random.
  std::string awkwardBytes() {
    static const std::vector<std::string> pieces = {
        "W1AW", "JOHN", "?", "599", " ", "  ", "\t", "\r\n", "\r\n", "\r\n", "\r\n", "\r", "\n", "\n\r", ",", "\0"s,
        "\"", "\"A, B\r\nC\"", "\"Q\"  ,", "\"Q\" X", "\"Q\"\r", "\"\"", "\xC3\x84", "NICE QSO", "\r\n \"X\"\r\n"};
    std::string out;
    int count = static_cast<int>(below(80));
    for (int i = 0; i < count; ++i) {
      if (below(12) == 0) out += longRun();
      else out += pieces[below(pieces.size())];
    }
    return out;
  }

  // A log as the program writes it (values that need quotes among them), then
  // perhaps cut short and with a few bytes changed.
  std::string logLikeBytes() {
    static const std::vector<std::string> values = {"W1AW", "?", "OH", "ENGLAND", "03-04-26", "14:05", "599 579",
                                                    "A,B", "  LEAD", "TRAIL  ", "\tTAB", "LINE\r\nBREAK", "LONE\nFEED",
                                                    "\"FIRST", "", "NUL\0IN"s};
    std::string out;
    int records = static_cast<int>(below(12));
    std::vector<LogRecord> log;
    for (int i = 0; i < records; ++i) {
      LogRecord r;
      for (std::string* field : {&r.call, &r.name, &r.city, &r.state, &r.date, &r.time, &r.report, &r.notes})
        *field = below(10) == 0 ? longRun() : values[below(values.size())];
      log.push_back(r);
    }
    out = writtenBytes(log);
    if (!out.empty() && below(3) == 0) out.resize(below(out.size()));
    static const char changes[] = {',', '\r', '\n', '\0', '"', ' ', '\t', 'X'};
    for (int flips = static_cast<int>(below(4)); flips > 0 && !out.empty(); --flips)
      out[below(out.size())] = changes[below(sizeof changes)];
    return out;
  }

 private:
  size_t below(size_t n) { return static_cast<size_t>(random_() % n); }

  // Letters and blanks longer than a 64-byte word and than the small buffers.
  std::string longRun() {
    std::string run(50 + below(300), 'K');
    for (char& c : run)
      if (below(9) == 0) c = ' ';
    return run;
  }

  static std::string writtenBytes(const std::vector<LogRecord>& records) {
    std::FILE* out = std::tmpfile();
    for (const LogRecord& r : records) appendLogRecord(out, r);
    std::string bytes(static_cast<size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), out) != bytes.size()) bytes.clear();
    std::fclose(out);
    return bytes;
  }

  std::mt19937 random_;
};

std::vector<LogRecord> recordsByStream(const std::string& bytes) {
  std::vector<LogRecord> records;
  std::FILE* file = fileOf(bytes);
  while (hasDataLeft(file)) records.push_back(readLogRecord(file));
  std::fclose(file);
  return records;
}

std::vector<LogRecord> recordsByBuffer(const std::string& bytes, size_t blockSize) {
  std::vector<LogRecord> records;
  RecordReader reader(fileOf(bytes), blockSize);
  LogRecordView view;
  while (hasDataLeft(reader)) {
    reader.readRecord(view);
    records.push_back(view.toRecord());
  }
  return records;
}

void expectSameRecords(const std::string& bytes) {
  std::vector<LogRecord> expected = recordsByStream(bytes);
  for (size_t blockSize : kBlockSizes) {
    std::vector<LogRecord> read = recordsByBuffer(bytes, blockSize);
    ASSERT_EQ(read.size(), expected.size()) << "buffer of " << blockSize << " bytes, file \"" << escaped(bytes) << "\"";
    for (size_t i = 0; i < read.size(); ++i)
      ASSERT_EQ(read[i], expected[i]) << "record " << i << ", buffer of " << blockSize << " bytes, file \""
                                      << escaped(bytes) << "\"";
  }
}

TEST(RecordPaths, AwkwardFilesReadAsTheStreamReaderReadsThem) {
  Generator generate(20240601);
  for (int i = 0; i < 400; ++i) {
    SCOPED_TRACE(i);
    expectSameRecords(generate.awkwardBytes());
    if (HasFatalFailure()) return;
  }
}

TEST(RecordPaths, WrittenLogsCutAndChangedReadAsTheStreamReaderReadsThem) {
  Generator generate(7);
  for (int i = 0; i < 400; ++i) {
    SCOPED_TRACE(i);
    expectSameRecords(generate.logLikeBytes());
    if (HasFatalFailure()) return;
  }
}

// Single awkward spots a pass over plain lines could misread, each inside an
// otherwise plain record so that the fast reading of the others is exercised.
TEST(RecordPaths, OneAwkwardLineAmongPlainOnes) {
  const std::vector<std::string> lines = {
      "A\nB\r\n",      "A\0B\r\n"s,  "A,B\r\n",       "A\rB\r\n",     " A\r\n",        "\tA\r\n",
      "\"A,B\"\r\n",   "\"A\" ,B\r\n", "\"A\"B\r\n",   "A  \r\n",      "   \r\n",       "\r\n",
      "\n\r\nA\r\n",   "AB\n\r\nC\r\n", "\"A\r\nB\"\r\n", "A\r\r\n",      "\"A\"\r\rB\r\n", "A\n",
      "\"UNENDED\r\n", "\r",            "A\r\n\n",       "\"A\"  \r\nB"};
  for (const std::string& line : lines) {
    for (size_t at = 0; at <= 8; ++at) {
      std::string bytes;
      for (size_t i = 0; i < 8; ++i) {
        if (i == at) bytes.append(line);
        else bytes.append("F").append(std::to_string(i)).append("\r\n");
      }
      bytes += "NEXT\r\nN\r\nC\r\nS\r\nD\r\nT\r\nR\r\nN\r\n";
      SCOPED_TRACE(escaped(bytes));
      expectSameRecords(bytes);
      if (HasFatalFailure()) return;
    }
  }
}

// Lines of every length around the 64-byte words the reader marks, so that
// a line's end falls on each bit of a word and on the word after.
TEST(RecordPaths, LinesOfEveryLengthAroundAWord) {
  std::string bytes;
  for (int length = 0; length < 200; ++length) {
    bytes += std::string(static_cast<size_t>(length), 'A' + length % 26);
    bytes += length % 7 == 0 ? " \r\n" : "\r\n";
  }
  expectSameRecords(bytes);
  expectSameRecords("X" + bytes);
}

// The file's last read fills less of the buffer than the read before it: what
// that read left beyond the new end (a CR LF, say) must not count.
TEST(RecordPaths, AShortLastReadSeesNothingOfTheReadBefore) {
  for (size_t blockSize : {size_t{8}, size_t{16}, size_t{64}}) {
    for (size_t lines = 0; lines <= blockSize; ++lines) {
      for (size_t last = 1; last <= blockSize; ++last) {
        std::string bytes;
        for (size_t i = 0; i < lines; ++i) bytes.append(i % 3 ? "\r\n" : "A\r\n");
        bytes.append(last, 'B');
        std::vector<LogRecord> expected = recordsByStream(bytes);
        ASSERT_EQ(recordsByBuffer(bytes, blockSize), expected) << "buffer of " << blockSize << " bytes, file \""
                                                               << escaped(bytes) << "\"";
      }
    }
  }
}

// A record read before anything asked whether the file has data left, and
// from a reader without a file.
TEST(RecordPaths, ReadingWithoutAskingFirst) {
  const std::string bytes = "W1AW\r\nJOHN\r\nX\r\nOH\r\nD\r\nT\r\nR\r\nN\r\nK1";
  for (size_t blockSize : kBlockSizes) {
    std::FILE* stream = fileOf(bytes);
    RecordReader reader(fileOf(bytes), blockSize);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(readLogRecord(reader), readLogRecord(stream)) << "record " << i;
    std::fclose(stream);
  }
  RecordReader closed;
  EXPECT_FALSE(hasDataLeft(closed));
  EXPECT_EQ(readLogRecord(closed), LogRecord{});
  EXPECT_EQ(readField(closed), "");
}

// Fields and records taken in turn from one reader: each must leave the
// reader where the rules leave it.
TEST(RecordPaths, FieldsAndRecordsInTurnFromOneReader) {
  Generator generate(99);
  for (int i = 0; i < 200; ++i) {
    std::string bytes = i % 2 ? generate.awkwardBytes() : generate.logLikeBytes();
    for (size_t blockSize : {size_t{5}, size_t{64}, RecordReader::kDefaultBlock}) {
      std::FILE* stream = fileOf(bytes);
      RecordReader reader(fileOf(bytes), blockSize);
      for (int step = 0; hasDataLeft(stream); ++step) {
        ASSERT_TRUE(hasDataLeft(reader)) << "step " << step << ", file \"" << escaped(bytes) << "\"";
        if (step % 3 == 1) {
          ASSERT_EQ(readField(reader), readField(stream)) << "step " << step << ", file \"" << escaped(bytes) << "\"";
        } else {
          ASSERT_EQ(readLogRecord(reader), readLogRecord(stream))
              << "step " << step << ", file \"" << escaped(bytes) << "\"";
        }
      }
      EXPECT_FALSE(hasDataLeft(reader));
      std::fclose(stream);
    }
  }
}

}  // namespace
}  // namespace tavrin
