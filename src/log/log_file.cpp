#include "log/log_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/station.h"
#include "log/record_writer.h"
#include "platform/files/plain_file.h"

namespace tavrin {

namespace {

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

// Words of stop bits for a buffer of `capacity` bytes: one bit a byte and a
// word of zeros after the last.
size_t stopWordsFor(size_t capacity) { return (capacity + 63) / 64 + 1; }

// Marks in `bits` the bytes of data[0..size) that stop plain text: commas,
// carriage returns, line feeds and NULs, except a line feed right after a
// carriage return: a line then has one bit, its CR's, and a pass over plain
// lines steps one bit a line.  Clears the bits after it through the word that
// follows, but for the guard bit of byte `size`.  Sixteen bytes at a time
// where the processor allows: a lifetime log is tens of megabytes of short
// fields.
void markPlainStops(const char* data, size_t size, uint64_t* bits) {
  size_t words = (size + 63) / 64;
  uint64_t crAtEndOfLastWord = 0;
  for (size_t w = 0; w < words; ++w) {
    const char* bytes = data + w * 64;
    size_t count = std::min<size_t>(64, size - w * 64);
    uint64_t cr = 0, lf = 0, other = 0;
#ifdef __SSE2__
    if (count == 64) {
      const __m128i comma = _mm_set1_epi8(','), crByte = _mm_set1_epi8('\r'), lfByte = _mm_set1_epi8('\n');
      const __m128i nul = _mm_setzero_si128();
      for (int k = 0; k < 4; ++k) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
        auto maskOf = [](__m128i matches) { return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(matches))); };
        cr |= maskOf(_mm_cmpeq_epi8(chunk, crByte)) << (16 * k);
        lf |= maskOf(_mm_cmpeq_epi8(chunk, lfByte)) << (16 * k);
        other |= maskOf(_mm_or_si128(_mm_cmpeq_epi8(chunk, comma), _mm_cmpeq_epi8(chunk, nul))) << (16 * k);
      }
      count = 0;
    }
#endif
    for (size_t i = 0; i < count; ++i) {
      uint64_t bit = uint64_t{1} << i;
      switch (bytes[i]) {
        case '\r': cr |= bit; break;
        case '\n': lf |= bit; break;
        case ',':
        case '\0': other |= bit; break;
        default: break;
      }
    }
    bits[w] = cr | other | (lf & ~((cr << 1) | crAtEndOfLastWord));
    crAtEndOfLastWord = cr >> 63;
  }
  bits[words] = 0;
  // A guard at the end: a search for the next stop ends there without a bound.
  bits[size / 64] |= uint64_t{1} << (size % 64);
}

// The buffer holds two NULs after its last byte, so that a byte and the one
// after it can be looked at wherever a stop bit lies.
constexpr size_t kGuardBytes = 2;

bool isCrLf(const char* at) {
  uint16_t pair;
  std::memcpy(&pair, at, 2);
  constexpr uint16_t kCrLf = std::endian::native == std::endian::little ? 0x0A0D : 0x0D0A;
  return pair == kCrLf;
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

void appendValueLine(std::string& out, const std::string& value) {
  if (needsQuotes(value)) {
    out += '"';
    out += storableValue(value);
    out += '"';
  } else {
    out += value;
  }
  out += "\r\n";
}

}  // namespace

LogRecord headerRecord() { return {"CALL", "NAME", "CITY", "STATE", "DATE", "TIME", "REPORT", "NOTES"}; }

LogRecord LogRecordView::toRecord() const {
  LogRecord record;
  copyTo(record);
  return record;
}

void LogRecordView::copyTo(LogRecord& r) const {
  r.call.assign(call);
  r.name.assign(name);
  r.city.assign(city);
  r.state.assign(state);
  r.date.assign(date);
  r.time.assign(time);
  r.report.assign(report);
  r.notes.assign(notes);
}

RecordReader::RecordReader(std::FILE* file, size_t blockSize)
    : file_(file),
      buffer_(new char[std::max<size_t>(blockSize, 1) + kGuardBytes]()),
      stopBits_(new uint64_t[stopWordsFor(std::max<size_t>(blockSize, 1))]),
      capacity_(std::max<size_t>(blockSize, 1)) {
  markPlainStops(buffer_.get(), 0, stopBits_.get());
}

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
    capacity_ = other.capacity_;
    position_ = other.position_;
    end_ = other.end_;
    drained_ = other.drained_;
    failed_ = other.failed_;
    spilled_ = std::move(other.spilled_);
    other.file_ = nullptr;
    other.capacity_ = other.position_ = other.end_ = 0;
  }
  return *this;
}

bool RecordReader::refillKeepingUnread() {
  if (!file_) return false;
  char* data = buffer_.get();
  size_t unread = end_ - position_;
  if (position_ > 0 && unread > 0) std::memmove(data, data + position_, unread);
  position_ = 0;
  end_ = unread;
  size_t wanted = capacity_ - unread;
  // A read error (a folder in the file's place, a lost disk) ends the file.
  size_t got = wanted > 0 ? std::fread(data + unread, 1, wanted, file_) : 0;
  drained_ = got < wanted;
  if (got == 0 && std::ferror(file_)) failed_ = true;
  end_ += got;
  std::memset(data + end_, 0, kGuardBytes);
  markPlainStops(data, end_, stopBits_.get());
  return got > 0;
}

bool RecordReader::canReadMore() const { return file_ && !drained_ && (position_ > 0 || end_ < capacity_); }

int RecordReader::refillAndPeek() {
  if (!refillKeepingUnread()) return -1;
  return static_cast<unsigned char>(buffer_[position_]);
}

// Where the first stop bit at or after `from` lies; `end` when there is none before it.
inline size_t nextStopBit(const uint64_t* bits, size_t from, size_t end) {
  if (from >= end) return end;
  size_t word = from / 64;
  uint64_t found = bits[word] & (~uint64_t{0} << (from % 64));
  size_t words = (end + 63) / 64;
  while (found == 0) {
    if (++word >= words) return end;
    found = bits[word];
  }
  return word * 64 + static_cast<size_t>(__builtin_ctzll(found));
}

size_t RecordReader::nextPlainStop(size_t from) const { return nextStopBit(stopBits_.get(), from, end_); }

void RecordReader::takePlainRun(std::string& field) {
  for (;;) {
    const char* data = buffer_.get();
    // The one stop without a bit that can lie here: a line feed right after a CR.
    if (position_ < end_ && kPlainStops.stops[static_cast<unsigned char>(data[position_])]) return;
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

size_t RecordReader::takeBytes(std::string& bytes, size_t count) {
  size_t taken = 0;
  while (taken < count && peek() >= 0) {
    size_t run = std::min(count - taken, end_ - position_);
    bytes.append(buffer_.get() + position_, run);
    position_ += run;
    taken += run;
  }
  return taken;
}

size_t RecordReader::skipBytes(size_t count) {
  size_t skipped = 0;
  while (skipped < count && peek() >= 0) {
    size_t run = std::min(count - skipped, end_ - position_);
    position_ += run;
    skipped += run;
  }
  return skipped;
}

bool RecordReader::skipTo(char stop) {
  while (peek() >= 0) {
    const char* data = buffer_.get();
    const void* found = std::memchr(data + position_, stop, end_ - position_);
    if (found) {
      position_ = static_cast<size_t>(static_cast<const char*>(found) - data);
      return true;
    }
    position_ = end_;
  }
  return false;
}

// The field rules for a field that lies wholly in the buffer and has no line
// feed or NUL to drop: then the field is one stretch of the buffer.  Whatever
// else (the buffer's end reached first, a byte to drop) is left to the full
// rules, with nothing taken.
RecordReader::BufferedRead RecordReader::scanBufferedField(size_t& at, std::string_view& field) const {
  const char* data = buffer_.get();
  size_t i = at;
  while (i < end_ && (data[i] == ' ' || data[i] == '\t' || data[i] == '\n')) ++i;
  if (i >= end_) return BufferedRead::NEEDS_BYTES;
  size_t next;
  if (data[i] == '"') {
    const void* quote = std::memchr(data + i + 1, '"', end_ - i - 1);
    if (!quote) return BufferedRead::NEEDS_BYTES;
    size_t close = static_cast<size_t>(static_cast<const char*>(quote) - data);
    size_t j = close + 1;
    while (j < end_ && data[j] == ' ') ++j;
    if (j >= end_) return BufferedRead::NEEDS_BYTES;
    if (data[j] == ',') {
      next = j + 1;
    } else if (data[j] == '\r') {
      if (j + 1 >= end_) return BufferedRead::NEEDS_BYTES;
      next = data[j + 1] == '\n' ? j + 2 : j + 1;
    } else {
      next = j;  // that byte begins the next field
    }
    field = std::string_view(data + i + 1, close - i - 1);
  } else {
    size_t stop = nextPlainStop(i);
    if (stop >= end_) return BufferedRead::NEEDS_BYTES;
    if (data[stop] == ',') {
      next = stop + 1;
    } else if (data[stop] == '\r') {
      if (stop + 1 >= end_) return BufferedRead::NEEDS_BYTES;
      next = data[stop + 1] == '\n' ? stop + 2 : stop + 1;
    } else {
      return BufferedRead::NEEDS_RULES;  // a line feed or NUL to drop
    }
    size_t last = stop;
    while (last > i && data[last - 1] == ' ') --last;
    field = std::string_view(data + i, last - i);
  }
  at = next;
  return BufferedRead::DONE;
}

RecordReader::BufferedRead RecordReader::scanBufferedRecord(LogRecordView& r) {
  // Locals, not members: the compiler keeps them in registers through the loop.
  const char* const data = buffer_.get();
  const uint64_t* const bits = stopBits_.get();
  size_t at = position_;
  // The stop bits not yet passed: those of `word` from `at` on.
  size_t word = at / 64;
  uint64_t ahead = bits[word] & (~uint64_t{0} << (at % 64));
  std::string_view* const fields[] = {&r.call, &r.name, &r.city, &r.state, &r.date, &r.time, &r.report, &r.notes};
#pragma GCC unroll 8
  for (std::string_view* field : fields) {
    // The usual line: it starts with none of blank, tab, line feed or double
    // quote, and its first stop is a CR with its LF.  The guards make the
    // buffer's end look like neither.
    char first = data[at];
    if (first != ' ' && first != '\t' && first != '\n' && first != '"') {
      while (ahead == 0) ahead = bits[++word];
      size_t stop = word * 64 + static_cast<size_t>(__builtin_ctzll(ahead));
      if (isCrLf(data + stop)) {
        size_t last = stop;
        while (last > at && data[last - 1] == ' ') --last;
        *field = std::string_view(data + at, last - at);
        at = stop + 2;
        ahead &= ahead - 1;  // the CR's bit; its LF has none
        continue;
      }
    }
    size_t next = at;
    BufferedRead read = scanBufferedField(next, *field);
    if (read != BufferedRead::DONE) return read;
    at = next;
    word = at / 64;
    ahead = bits[word] & (~uint64_t{0} << (at % 64));
  }
  position_ = at;
  return BufferedRead::DONE;
}

bool RecordReader::readSimpleField(std::string& field) {
  size_t at = position_;
  std::string_view view;
  if (scanBufferedField(at, view) != BufferedRead::DONE) return false;
  field.assign(view);
  position_ = at;
  return true;
}

int64_t RecordReader::offset() const {
  if (!file_) return -1;
  off_t read = ftello(file_);  // the stream keeps no buffer of its own
  return read < 0 ? -1 : static_cast<int64_t>(read) - static_cast<int64_t>(end_ - position_);
}

void RecordReader::readRecord(LogRecordView& record) {
  if (!buffer_) {  // a file that could not be opened
    record = {};
    return;
  }
  for (;;) {
    BufferedRead read = scanBufferedRecord(record);
    if (read == BufferedRead::DONE) return;
    // A record that runs past the buffered bytes: keep its start, read on, try again.
    if (read == BufferedRead::NEEDS_BYTES && canReadMore() && refillKeepingUnread()) continue;
    break;
  }
  readRecordByRules(spilled_);
  record = {spilled_.call, spilled_.name,   spilled_.city,   spilled_.state,
            spilled_.date, spilled_.time, spilled_.report, spilled_.notes};
}

RecordReader openForReading(const std::filesystem::path& path, int64_t largest, std::string* problem) {
  // Looked at before it is read: a FIFO or a device in the file's place is
  // never waited on or read without end.
  PlainFile plain = PlainFile::open(path.string(), largest);
  if (problem) *problem = plain.problem();
  if (!plain.isOpen()) return RecordReader();
  std::FILE* file = fdopen(plain.fd(), "rb");
  if (!file) return RecordReader();
  plain.release();
  // The reader has its own large buffer; the stream's would only copy twice.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return RecordReader(file);
}

void createLogIfMissing(Station& station) {
  std::filesystem::path path = station.file("log.dat");
  std::error_code error;
  // Made whole or not at all: a log cut short in its header would read out of step.
  if (!std::filesystem::exists(path, error) && !error)
    appendToFile(*station.fileCalls, path, recordText(headerRecord()));
}

RecordReader openLogForReading(Station& station) {
  createLogIfMissing(station);
  return openForReading(station.file("log.dat"), kLargestLogFile);
}

bool hasDataLeft(RecordReader& reader) { return reader.peek() >= 0; }

bool hasDataLeft(std::FILE* file) { return StdioSource(file).peek() >= 0; }

std::string readField(RecordReader& reader) {
  std::string field;
  if (!reader.readSimpleField(field)) field = readFieldFrom(reader);
  return field;
}

void RecordReader::readRecordByRules(LogRecord& r) {
  for (std::string* field : {&r.call, &r.name, &r.city, &r.state, &r.date, &r.time, &r.report, &r.notes})
    if (!readSimpleField(*field)) *field = readFieldFrom(*this);
}

std::string readField(std::FILE* file) {
  StdioSource source(file);
  return readFieldFrom(source);
}

LogRecord readLogRecord(RecordReader& reader) {
  LogRecordView view;
  reader.readRecord(view);
  return view.toRecord();
}

LogRecord readLogRecord(std::FILE* file) {
  LogRecord r;
  StdioSource source(file);
  for (std::string* field : {&r.call, &r.name, &r.city, &r.state, &r.date, &r.time, &r.report, &r.notes})
    *field = readFieldFrom(source);
  return r;
}

void forEachRecord(RecordReader& reader, const std::function<void(const LogRecordView&)>& visit) {
  LogRecordView record;
  while (hasDataLeft(reader)) {
    reader.readRecord(record);
    visit(record);
  }
}

void forEachLogRecordView(Station& station, const std::function<void(const LogRecordView&)>& visit) {
  RecordReader reader = openLogForReading(station);
  forEachRecord(reader, visit);
}

bool forEachLogRecordViewWhile(Station& station, const std::function<bool(const LogRecordView&)>& visit) {
  RecordReader reader = openLogForReading(station);
  LogRecordView record;
  while (hasDataLeft(reader)) {
    reader.readRecord(record);
    if (!visit(record)) return false;
  }
  return true;
}

std::vector<LogRecord> readAllRecords(const std::filesystem::path& path) {
  std::vector<LogRecord> records;
  readAllRecords(path, records);
  return records;
}

bool readAllRecords(const std::filesystem::path& path, std::vector<LogRecord>& records) {
  records.clear();
  RecordReader reader = openForReading(path, kLargestPendingFile);
  forEachRecord(reader, [&](const LogRecordView& record) { records.push_back(record.toRecord()); });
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

std::string recordText(const LogRecord& r) {
  std::string text;
  for (const std::string* value : {&r.call, &r.name, &r.city, &r.state, &r.date, &r.time, &r.report, &r.notes})
    appendValueLine(text, *value);
  return text;
}

bool appendLogRecord(std::FILE* file, const LogRecord& r) {
  std::string text = recordText(r);
  return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

}  // namespace tavrin
