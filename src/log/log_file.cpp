#include "log/log_file.h"

#include <cstring>

#include "core/station.h"

namespace tavrin {

namespace {

constexpr size_t kReadBlock = 1 << 18;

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

template <class Source>
LogRecord readRecordFrom(Source& in) {
  LogRecord r;
  r.call = readFieldFrom(in);
  r.name = readFieldFrom(in);
  r.city = readFieldFrom(in);
  r.state = readFieldFrom(in);
  r.date = readFieldFrom(in);
  r.time = readFieldFrom(in);
  r.report = readFieldFrom(in);
  r.notes = readFieldFrom(in);
  return r;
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

RecordReader::RecordReader(std::FILE* file) : file_(file), buffer_(new char[kReadBlock]) {}

RecordReader::~RecordReader() {
  if (file_) std::fclose(file_);
}

RecordReader::RecordReader(RecordReader&& other) noexcept { *this = std::move(other); }

RecordReader& RecordReader::operator=(RecordReader&& other) noexcept {
  if (this != &other) {
    if (file_) std::fclose(file_);
    file_ = other.file_;
    buffer_ = std::move(other.buffer_);
    position_ = other.position_;
    end_ = other.end_;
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
  if (end_ == 0) return -1;
  return static_cast<unsigned char>(buffer_[0]);
}

void RecordReader::takePlainRun(std::string& field) {
  for (;;) {
    const char* data = buffer_.get();
    size_t i = position_;
    while (i < end_ && !kPlainStops.stops[static_cast<unsigned char>(data[i])]) ++i;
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

std::string readField(RecordReader& reader) { return readFieldFrom(reader); }

std::string readField(std::FILE* file) {
  StdioSource source(file);
  return readFieldFrom(source);
}

LogRecord readLogRecord(RecordReader& reader) { return readRecordFrom(reader); }

void forEachLogRecord(Station& station, const std::function<void(const LogRecord&)>& visit) {
  RecordReader reader = openLogForReading(station);
  while (hasDataLeft(reader)) visit(readLogRecord(reader));
}

std::vector<LogRecord> readAllRecords(const std::filesystem::path& path) {
  std::vector<LogRecord> records;
  RecordReader reader = openForReading(path);
  while (hasDataLeft(reader)) records.push_back(readLogRecord(reader));
  return records;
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
