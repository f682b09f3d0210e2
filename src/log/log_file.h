#pragma once
// log.dat and temp.dat: eight-line records, the field reader, appending, and
// the call list built from the log at start-up.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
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

// A record's eight fields as views into the reader that read it: valid until
// that reader reads again or goes.  A long pass looks at the fields it needs
// without copying any of them.
struct LogRecordView {
  std::string_view call, name, city, state, date, time, report, notes;
  LogRecord toRecord() const;
  // The same into a record whose text buffers are reused.
  void copyTo(LogRecord& record) const;
};

// A log or pending file open for reading, read through a large buffer of its
// own (a lifetime log holds a million records).  Closes the file when it goes.
class RecordReader {
 public:
  // Large enough that a pass over a lifetime log makes few reads.
  static constexpr size_t kDefaultBlock = 1 << 18;

  RecordReader() = default;
  // `blockSize` is the buffer's size: a record that fits in it is read
  // straight from the buffer.
  explicit RecordReader(std::FILE* file, size_t blockSize = kDefaultBlock);
  ~RecordReader();
  RecordReader(RecordReader&& other) noexcept;
  RecordReader& operator=(RecordReader&& other) noexcept;
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  bool isOpen() const { return file_ != nullptr; }
  // True when reading stopped on an error rather than at the end of the file.
  bool failed() const { return failed_; }
  // How far into the file the next byte lies; -1 when that is not known.
  int64_t offset() const;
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
  // Appends up to `count` bytes; how many there were before the end of the file.
  size_t takeBytes(std::string& bytes, size_t count);
  // Passes over up to `count` bytes, keeping none; how many there were.
  size_t skipBytes(size_t count);
  // Passes over the bytes before the next `stop` (left in place); false when
  // the file ends first.
  bool skipTo(char stop);
  // The common field, read straight from the buffer: all of it buffered and
  // holding no line feed or NUL to drop.  False (nothing taken) otherwise.
  bool readSimpleField(std::string& field);
  // Reads the next eight fields by the field rules; a file that ends inside
  // the record gives empty fields.  The views are valid until the next read.
  void readRecord(LogRecordView& record);

 private:
  // How reading a field or record straight from the buffer ended.
  enum class BufferedRead { DONE, NEEDS_RULES, NEEDS_BYTES };
  BufferedRead scanBufferedField(size_t& at, std::string_view& field) const;
  BufferedRead scanBufferedRecord(LogRecordView& record);
  // Moves the bytes not yet taken to the buffer's start and fills the rest
  // from the file; false when nothing more could be read.
  bool refillKeepingUnread();
  bool canReadMore() const;
  int refillAndPeek();
  // The eight fields one at a time, each through the whole rules where it needs them.
  void readRecordByRules(LogRecord& record);
  // Where the next byte that stops plain text lies, from `from` on; end_ when none is buffered.
  size_t nextPlainStop(size_t from) const;
  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  // One bit per buffered byte, set where plain text stops (comma, CR, LF, NUL)
  // but for a LF right after a CR, and a guard bit just past the last byte:
  // found for the whole buffer at once, so a line's end costs a bit search.
  std::unique_ptr<uint64_t[]> stopBits_;
  size_t capacity_ = 0;
  size_t position_ = 0;
  size_t end_ = 0;
  // The last read from the file came back short: more bytes are not expected.
  bool drained_ = false;
  bool failed_ = false;
  // The fields of a record that could not be read straight from the buffer.
  LogRecord spilled_;
};

// Opens a file for reading; the reader is not open when the file cannot be
// opened or is no plain file (a FIFO, a device, a folder), or when `largest`
// > 0 and the file is longer.  `problem`, when given, says why
// ("is a FIFO, not a file").
RecordReader openForReading(const std::filesystem::path& path, int64_t largest = 0, std::string* problem = nullptr);
// The longest log.dat read (some forty million contacts), and the longest
// file read whole into records (temp.dat: a million pending entries): a
// sparse file of a terabyte is refused by its length, not read through.
constexpr int64_t kLargestLogFile = int64_t{4} << 30;
constexpr int64_t kLargestPendingFile = int64_t{256} << 20;

// Opens log.dat for reading at its first record, creating it with the header
// record when it does not exist.  Not open when it cannot be opened or is
// longer than kLargestLogFile.
RecordReader openLogForReading(Station& station);
// Makes log.dat holding the header record when it does not exist.
void createLogIfMissing(Station& station);

// True when the file has data left; callers test it before each record.
bool hasDataLeft(RecordReader& reader);
// Reads one field by the field rules (the help viewer reads cwhelp.dat so).
std::string readField(RecordReader& reader);
// Reads the next eight fields; a file that ends inside the record gives empty fields.
LogRecord readLogRecord(RecordReader& reader);
// Every record from where the reader stands to the end of its file, as views.
void forEachRecord(RecordReader& reader, const std::function<void(const LogRecordView&)>& visit);
// The same over log.dat from its first record: for passes that look at a
// field or two of every record.
void forEachLogRecordView(Station& station, const std::function<void(const LogRecordView&)>& visit);
// The same until `visit` returns false; false when it stopped early.
bool forEachLogRecordViewWhile(Station& station, const std::function<bool(const LogRecordView&)>& visit);

// The stream reader: the same field rules applied one byte at a time to a
// stdio stream, with nothing of the buffered reader's own.  The measure the
// buffered reader is held to in the tests and fuzz targets.
bool hasDataLeft(std::FILE* file);
std::string readField(std::FILE* file);
LogRecord readLogRecord(std::FILE* file);

// Every record of a file (pending entries); empty when the file is missing
// (or longer than kLargestPendingFile).
std::vector<LogRecord> readAllRecords(const std::filesystem::path& path);
// The same, false when the file could not be opened or read to its end.
bool readAllRecords(const std::filesystem::path& path, std::vector<LogRecord>& records);

// A value as it reads back once written: a value the plain line cannot hold
// is written between double quotes, and a double quote inside such a value
// (which that form cannot hold either) becomes an apostrophe.
std::string storableValue(const std::string& value);
LogRecord storableRecord(const LogRecord& record);
// The eight fields as the eight lines written for them.
std::string recordText(const LogRecord& record);
// Writes the eight fields as eight lines at the end of a file open for
// appending.  False when the writing failed.
bool appendLogRecord(std::FILE* file, const LogRecord& record);

}  // namespace tavrin
