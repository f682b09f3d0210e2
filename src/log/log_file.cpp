#include "log/log_file.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/station.h"

namespace tavrin {

namespace {

constexpr size_t kReadBlock = 1 << 16;

// Bytes that end a run of plain field text: the comma and the carriage
// return end the field, a line feed and a NUL are dropped from it.
struct PlainStops {
  bool stops[256] = {};
  constexpr PlainStops() {
    stops[static_cast<unsigned char>(',')] = true;
    stops[static_cast<unsigned char>('\r')] = true;
    stops[static_cast<unsigned char>('\n')] = true;
    stops[0] = true;
  }
};
constexpr PlainStops kPlainStops;

// Marks in `bits` every byte of data[0..size) that stops plain text.  Sixteen
// bytes at a time where the processor allows: a lifetime log is tens of
// megabytes of short fields.
void markPlainStops(const char* data, size_t size, uint64_t* bits) {
  size_t words = (size + 63) / 64;
  for (size_t w = 0; w < words; ++w) bits[w] = 0;
  size_t i = 0;
#ifdef __SSE2__
  const __m128i comma = _mm_set1_epi8(','), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  for (; i + 16 <= size; i += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, comma), _mm_cmpeq_epi8(bytes, cr)),
                                 _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, nul)));
    uint64_t mask = static_cast<uint32_t>(_mm_movemask_epi8(stops));
    bits[i / 64] |= mask << (i % 64);
  }
#endif
  for (; i < size; ++i)
    if (kPlainStops.stops[static_cast<unsigned char>(data[i])]) bits[i / 64] |= uint64_t{1} << (i % 64);
}

// Reads a FILE* one byte at a time, for callers that keep the FILE* (the help
// viewer reads one field, looks at it, and reads on).
class StdioSource {
 public:
  explicit StdioSource(std::FILE* file) : file_(file) {}
  int peek() {
    int c = std::getc(file_);
    if (c == EOF) return -1;
    std::ungetc(c, file_);
    return c;
  }
  int get() {
    int c = std::getc(file_);
    return c == EOF ? -1 : c;
  }
  void takePlainRun(std::string& field) {
    for (;;) {
      int c = std::getc(file_);
      if (c == EOF) return;
      if (kPlainStops.stops[c]) {
        std::ungetc(c, file_);
        return;
      }
      field.push_back(static_cast<char>(c));
    }
  }
  void takeQuotedRun(std::string& field) {
    for (;;) {
      int c = std::getc(file_);
      if (c == EOF || c == '"') return;
      field.push_back(static_cast<char>(c));
    }
  }

 private:
  std::FILE* file_;
};

// The field rules, once, for both kinds of source.
template <class Source>
std::string readFieldFrom(Source& in) {
  std::string field;
  int c = in.peek();
  while (c == ' ' || c == '\t' || c == '\n') {
    in.get();
    c = in.peek();
  }
  if (c < 0) return field;

  if (c == '"') {
    in.get();
    in.takeQuotedRun(field);
    while (in.peek() == ' ') in.get();
    c = in.peek();
    if (c == ',') {
      in.get();
    } else if (c == '\r') {
      in.get();
      if (in.peek() == '\n') in.get();
    }
    return field;
  }

  for (;;) {
    in.takePlainRun(field);
    c = in.get();
    if (c < 0 || c == ',') break;
    if (c == '\r') {
      if (in.peek() == '\n') in.get();
      break;
    }
    // A line feed inside a field is dropped, with a carriage return right
    // after it; a NUL is dropped.
    if (c == '\n' && in.peek() == '\r') in.get();
  }
  size_t end = field.find_last_not_of(' ');
  field.erase(end == std::string::npos ? 0 : end + 1);
  return field;
}

bool needsQuotes(const std::string& value) {
  if (value.empty()) return false;
  char first = value.front();
  if (first == ' ' || first == '\t' || first == '"' || value.back() == ' ') return true;
  for (char c : value)
    if (c == ',' || c == '\r' || c == '\n' || c == '\0') return true;
  return false;
}

bool writeValue(std::FILE* file, const std::string& value) {
  std::string line;
  if (needsQuotes(value)) {
    line = '"' + storableValue(value) + '"';
  } else {
    line = value;
  }
  line += "\r\n";
  return std::fwrite(line.data(), 1, line.size(), file) == line.size();
}

}  // namespace

LogRecord headerRecord() { return {"CALL", "NAME", "CITY", "STATE", "DATE", "TIME", "REPORT", "NOTES"}; }

RecordReader::RecordReader(std::FILE* file)
    : file_(file), buffer_(new char[kReadBlock]), stopBits_(new uint64_t[kReadBlock / 64]) {}

RecordReader::~RecordReader() {
  if (file_) std::fclose(file_);
}

RecordReader::RecordReader(RecordReader&& other) noexcept { *this = std::move(other); }

RecordReader& RecordReader::operator=(RecordReader&& other) noexcept {
  if (this != &other) {
    if (file_) std::fclose(file_);
    file_ = other.file_;
    buffer_ = std::move(other.buffer_);
    stopBits_ = std::move(other.stopBits_);
    position_ = other.position_;
    end_ = other.end_;
    failed_ = other.failed_;
    other.file_ = nullptr;
    other.position_ = other.end_ = 0;
  }
  return *this;
}

int RecordReader::refillAndPeek() {
  if (!file_) return -1;
  position_ = 0;
  // A read error (a folder in the file's place, a lost disk) ends the file.
  end_ = std::fread(buffer_.get(), 1, kReadBlock, file_);
  if (end_ == 0) {
    if (std::ferror(file_)) failed_ = true;
    return -1;
  }
  markPlainStops(buffer_.get(), end_, stopBits_.get());
  return static_cast<unsigned char>(buffer_[0]);
}

size_t RecordReader::nextPlainStop(size_t from) const {
  if (from >= end_) return end_;
  size_t word = from / 64;
  uint64_t bits = stopBits_[word] & (~uint64_t{0} << (from % 64));
  size_t words = (end_ + 63) / 64;
  while (bits == 0) {
    if (++word >= words) return end_;
    bits = stopBits_[word];
  }
  return word * 64 + static_cast<size_t>(__builtin_ctzll(bits));
}

void RecordReader::takePlainRun(std::string& field) {
  for (;;) {
    const char* data = buffer_.get();
    size_t i = nextPlainStop(position_);
    field.append(data + position_, i - position_);
    position_ = i;
    if (i < end_ || refillAndPeek() < 0) return;
  }
}

void RecordReader::takeQuotedRun(std::string& field) {
  for (;;) {
    const char* data = buffer_.get();
    const void* quote = std::memchr(data + position_, '"', end_ - position_);
    if (quote) {
      size_t at = static_cast<size_t>(static_cast<const char*>(quote) - data);
      field.append(data + position_, at - position_);
      position_ = at + 1;
      return;
    }
    field.append(data + position_, end_ - position_);
    position_ = end_;
    if (refillAndPeek() < 0) return;
  }
}

bool RecordReader::readSimpleField(std::string& field) {
  const char* data = buffer_.get();
  size_t i = position_;
  while (i < end_ && (data[i] == ' ' || data[i] == '\t' || data[i] == '\n')) ++i;
  if (i >= end_ || data[i] == '"') return false;
  size_t start = i;
  i = nextPlainStop(i);
  size_t next;
  if (i < end_ && data[i] == ',') {
    next = i + 1;
  } else if (i + 1 < end_ && data[i] == '\r' && data[i + 1] == '\n') {
    next = i + 2;
  } else {
    return false;  // a line feed or NUL inside, a lone CR, or the buffer's end: the full rules
  }
  size_t stop = i;
  while (stop > start && data[stop - 1] == ' ') --stop;
  field.assign(data + start, stop - start);
  position_ = next;
  return true;
}

RecordReader openForReading(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return RecordReader();
  // The reader has its own large buffer; the stream's would only copy twice.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return RecordReader(file);
}

RecordReader openLogForReading(Station& station) {
  std::filesystem::path path = station.file("log.dat");
  std::error_code error;
  if (!std::filesystem::exists(path, error) && !error) {
    if (std::FILE* created = std::fopen(path.c_str(), "ab")) {
      appendLogRecord(created, headerRecord());
      std::fclose(created);
    }
  }
  return openForReading(path);
}

bool hasDataLeft(RecordReader& reader) { return reader.peek() >= 0; }

bool hasDataLeft(std::FILE* file) { return StdioSource(file).peek() >= 0; }

std::string readField(RecordReader& reader) {
  std::string field;
  if (!reader.readSimpleField(field)) field = readFieldFrom(reader);
  return field;
}

namespace {
void readFieldInto(RecordReader& reader, std::string& field) {
  if (!reader.readSimpleField(field)) field = readFieldFrom(reader);
}
}  // namespace

std::string readField(std::FILE* file) {
  StdioSource source(file);
  return readFieldFrom(source);
}

LogRecord readLogRecord(RecordReader& reader) {
  LogRecord record;
  readLogRecord(reader, record);
  return record;
}

void readLogRecord(RecordReader& reader, LogRecord& r) {
  for (std::string* field : {&r.call, &r.name, &r.city, &r.state, &r.date, &r.time, &r.report, &r.notes})
    readFieldInto(reader, *field);
}

void forEachLogRecord(Station& station, const std::function<void(const LogRecord&)>& visit) {
  RecordReader reader = openLogForReading(station);
  LogRecord record;
  while (hasDataLeft(reader)) {
    readLogRecord(reader, record);
    visit(record);
  }
}

std::vector<LogRecord> readAllRecords(const std::filesystem::path& path) {
  std::vector<LogRecord> records;
  readAllRecords(path, records);
  return records;
}

bool readAllRecords(const std::filesystem::path& path, std::vector<LogRecord>& records) {
  records.clear();
  RecordReader reader = openForReading(path);
  while (hasDataLeft(reader)) records.push_back(readLogRecord(reader));
  return reader.isOpen() && !reader.failed();
}

std::string storableValue(const std::string& value) {
  if (!needsQuotes(value)) return value;
  std::string stored = value;
  for (char& c : stored)
    if (c == '"') c = '\'';
  return stored;
}

LogRecord storableRecord(const LogRecord& r) {
  return {storableValue(r.call), storableValue(r.name),   storableValue(r.city),   storableValue(r.state),
          storableValue(r.date), storableValue(r.time), storableValue(r.report), storableValue(r.notes)};
}

bool appendLogRecord(std::FILE* file, const LogRecord& r) {
  bool written = true;
  for (const std::string* value : {&r.call, &r.name, &r.city, &r.state, &r.date, &r.time, &r.report, &r.notes})
    written = writeValue(file, *value) && written;
  return written;
}

}  // namespace tavrin
