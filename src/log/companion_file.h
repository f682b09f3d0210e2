#pragma once
// What a contact holds beyond log.dat's eight fields (band, frequency, mode,
// the reports both ways, the station's own call, every field an import
// brought), kept beside the log in log.more, and beside temp.dat in
// temp.more for the entries still pending.
//
// Both are plain text in ADIF's tagged form: a header line and <EOH>, then
// one record a line, each naming the record it belongs to (its place in the
// data file, counting from 1 with log.dat's header record, and its call,
// date and time as the data file holds them, and a digest of all eight of
// its fields) before the contact's own fields:
//
//   <LOG_RECORD:1>7 <LOG_CALL:5>K1AAA <LOG_DATE:8>12-24-26 <LOG_TIME:5>10:15
//   <LOG_DIGEST:16>3f2a9c0d41b7e655 <BAND:3>20M <FREQ:6>14.025 <MODE:2>CW
//   <STATION_CALLSIGN:4>W1AW <EOR>
//
// A record belongs to the contact at its place whose eight fields are the
// ones it was written for.  A contact edited since (by hand, by another
// program) keeps the record that names its call, date and time, but only
// while no record of the file was written for its eight fields as they now
// stand: two contacts with one call, date and time (on two bands) are never
// taken for each other when one of them is deleted.  Records written before
// the digest was kept name their contact by call, date and time.
//
// A record that names no record of the data file as it now stands (the file
// was edited by another program, a record was left by a crash) is never
// applied to another contact: it is left in the file and counted.  A missing
// or damaged companion gives contacts without their extra fields; it never
// stops the program and never changes the data file.

#include <cstddef>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tavrin {

class FileCalls;
struct LogRecord;
struct RadioReading;

// A contact's fields beyond the eight, as ADIF names and values, in order.
using ContactFields = std::vector<std::pair<std::string, std::string>>;

// The value of a field, or nullptr.
const std::string* findField(const ContactFields& fields, const std::string& name);
// Sets a field, replacing its value when it is there already.
void setField(ContactFields& fields, const std::string& name, const std::string& value);

constexpr const char* kLogCompanionName = "log.more";
constexpr const char* kPendingCompanionName = "temp.more";

// Marks the fields of a record that came whole from an ADIF import (the
// fields as the file gave them, the eight log fields' sources included).
constexpr const char* kImportedMark = "LOG_FROM";

struct CompanionRecord {
  size_t record = 0;  // the place in the data file, from 1
  std::string call, date, time;
  ContactFields fields;
  std::string digest;  // of the contact's eight fields; "" in a record from before it was kept
};

// The digest of a contact's eight fields as the data file holds them.
std::string contactDigest(const LogRecord& contact);

// The first lines of a new companion file.
std::string companionHeaderText(const char* dataFile);
// One record as its line.
std::string companionRecordText(const CompanionRecord& record);
// `record` of the data file with `fields`; nothing when there are no fields.
std::string companionRecordText(size_t record, const LogRecord& contact, const ContactFields& fields);

// What an append to a companion file begins with: its header when the file
// is new or empty, "<EOR>" and a line end when its last record was left
// unfinished (a crash in the middle of a write), so that the record
// appended is read whole whatever came before it; otherwise nothing.  The
// line end the file's last line lacks is the writer's to add.
std::string companionAppendPrefix(FileCalls& files, const std::filesystem::path& path, const char* dataFile);

// What a companion file holds.
struct CompanionFile {
  std::vector<CompanionRecord> records;
  size_t damaged = 0;  // records that could not be read whole
  bool exists = false;
};
CompanionFile readCompanion(const std::filesystem::path& path);

// The companion records matched to a data file read record by record: a
// record belongs to the data file's record at its place when that record's
// call, date and time are the ones it names and it belongs to it (see
// above; the latest such record wins).
class CompanionIndex {
 public:
  CompanionIndex() = default;
  explicit CompanionIndex(CompanionFile file);
  // The fields of data file record `place` (from 1), or nullptr.
  const ContactFields* fieldsFor(size_t place, const LogRecord& record);
  // Records that matched no record so far (damaged ones included): all but
  // those found, once the whole data file has been looked up.
  size_t unmatched() const { return total_ - used_; }

 private:
  std::unordered_map<size_t, std::vector<size_t>> byPlace_;
  std::vector<CompanionRecord> records_;
  std::unordered_set<std::string> digests_;  // every contact some record was written for
  size_t total_ = 0;
  size_t used_ = 0;
};

// The fields of each pending entry (parallel to `pending`), from temp.more:
// the record at the entry's place naming it, else the first one not yet
// taken that names the same call, date and time.
std::vector<ContactFields> pendingFields(const std::vector<LogRecord>& pending, const CompanionFile& file);
// temp.more's content for the entries from `from` on (renumbered from 1);
// empty when none of them has fields.
std::string pendingCompanionText(const std::vector<LogRecord>& pending, const std::vector<ContactFields>& fields,
                                 size_t from);

// A frequency in hertz as ADIF's FREQ in megahertz ("14.025", "7.0305").
std::string adifFrequency(int64_t hertz);

// What a capture knows of the contact beyond the eight fields: the band, the
// frequency and the mode the radio reports (the mode CW unless it says
// otherwise) and the station's own call.  A rig that does not answer gives
// neither band nor frequency.
ContactFields capturedFields(const RadioReading& reading, const std::string& myCall);

}  // namespace tavrin
