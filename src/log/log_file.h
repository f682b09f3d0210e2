#pragma once
// log.dat and temp.dat: eight-line records, the field reader, appending, and
// the call list built from the log at start-up.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "log/call_list.h"

namespace tavrin {

struct Station;

struct LogRecord {
  std::string call, name, city, state, date, time, report, notes;
  bool operator==(const LogRecord&) const = default;
};

// The record whose values are the eight field names; the first record of log.dat.
LogRecord headerRecord();

// A log or pending file open for reading, read through a large buffer of its
// own (a lifetime log holds a million records).  Closes the file when it goes.
class RecordReader {
 public:
  RecordReader() = default;
  explicit RecordReader(std::FILE* file);
  ~RecordReader();
  RecordReader(RecordReader&& other) noexcept;
  RecordReader& operator=(RecordReader&& other) noexcept;
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  bool isOpen() const { return file_ != nullptr; }
  // True when reading stopped on an error rather than at the end of the file.
  bool failed() const { return failed_; }
  // The next byte without taking it; -1 at the end of the file.
  int peek() { return position_ < end_ ? static_cast<unsigned char>(buffer_[position_]) : refillAndPeek(); }
  int get() {
    int c = peek();
    if (c >= 0) ++position_;
    return c;
  }
  // Appends the bytes up to the next comma, carriage return, line feed or NUL
  // (left in place) or the end of the file.
  void takePlainRun(std::string& field);
  // Appends the bytes up to the next double quote (taken, not appended) or the end of the file.
  void takeQuotedRun(std::string& field);
  // The common field, read straight from the buffer: plain text ended by a
  // comma or CR LF, all of it already buffered.  False (nothing taken) otherwise.
  bool readSimpleField(std::string& field);

 private:
  int refillAndPeek();
  // Where the next byte that stops plain text lies, from `from` on; end_ when none is buffered.
  size_t nextPlainStop(size_t from) const;
  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  // One bit per buffered byte, set where plain text stops (comma, CR, LF, NUL):
  // found for the whole buffer at once, so a field's end costs a bit search.
  std::unique_ptr<uint64_t[]> stopBits_;
  size_t position_ = 0;
  size_t end_ = 0;
  bool failed_ = false;
};

// Opens a file for reading; the reader is not open when the file cannot be opened.
RecordReader openForReading(const std::filesystem::path& path);
// Opens log.dat for reading at its first record, creating it with the header
// record when it does not exist.  Not open when it cannot be opened.
RecordReader openLogForReading(Station& station);

// True when the file has data left; callers test it before each record.
bool hasDataLeft(RecordReader& reader);
bool hasDataLeft(std::FILE* file);
// Reads one field by the field rules (the help file reader shares them).
std::string readField(RecordReader& reader);
std::string readField(std::FILE* file);
// Reads the next eight fields; a file that ends inside the record gives empty fields.
LogRecord readLogRecord(RecordReader& reader);
// The same into a record whose text buffers are reused (a long pass).
void readLogRecord(RecordReader& reader, LogRecord& record);
// Reads log.dat from its first record to its end, handing each record on.
void forEachLogRecord(Station& station, const std::function<void(const LogRecord&)>& visit);
// Every record of a file (pending entries); empty when the file is missing.
std::vector<LogRecord> readAllRecords(const std::filesystem::path& path);
// The same, false when the file could not be opened or read to its end.
bool readAllRecords(const std::filesystem::path& path, std::vector<LogRecord>& records);

// A value as it reads back once written: a value the plain line cannot hold
// is written between double quotes, and a double quote inside such a value
// (which that form cannot hold either) becomes an apostrophe.
std::string storableValue(const std::string& value);
LogRecord storableRecord(const LogRecord& record);
// Writes the eight fields as eight lines at the end of a file open for
// appending.  False when the writing failed.
bool appendLogRecord(std::FILE* file, const LogRecord& record);

}  // namespace tavrin
