#pragma once
// ADIF, the exchange format of contact logs (the tagged .adi form): its field
// rules over the log's record reader, its writer, and the mapping between an
// ADIF contact and a log record.
//
// A field is <NAME:LENGTH>DATA or <NAME:LENGTH:T>DATA, where LENGTH counts
// the bytes of DATA (which may hold anything, '<', '>' and line breaks
// included) and T is a one-letter type.  Some loggers count the characters
// of UTF-8 text instead: where the bytes end inside a character or short of
// the next tag and the characters end at it, the field is read by characters.  Names are read in any case.  A file
// may begin with a header of free text and fields ended by <EOH>; each record
// ends with <EOR>; text between fields is commentary.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "log/companion_file.h"
#include "log/log_file.h"

namespace tavrin {

// The longest field an ADIF record may hold; a longer one rejects its record.
// As long as an import file may be (1 GiB): a log field of any length our
// export writes (a note of a hundred megabytes) imports again.
constexpr size_t kLongestField = size_t{1} << 30;

struct AdifRecord {
  // Field names upper-cased, in file order; a name given twice keeps its first value.
  std::vector<std::pair<std::string, std::string>> fields;
  // Why the record cannot be taken as it stands; empty when it was read whole.
  std::string problem;
  // Its place in the file, counting from 1.
  size_t number = 0;
  // Fields given again after their first value (dropped).
  int repeatedFields = 0;
  // Fields whose length counted UTF-8 characters, not bytes (read so).
  int characterCountedFields = 0;

  const std::string* find(const std::string& name) const;
};

class AdifReader {
 public:
  explicit AdifReader(RecordReader& source) : in_(source) {}
  // The next record; false at the end of the file.  A header, when there is
  // one, is read first and kept in header().
  bool next(AdifRecord& record);
  const AdifRecord& header() const { return header_; }

 private:
  enum class Tag { FIELD, END_OF_HEADER, END_OF_RECORD, BAD, END_OF_FILE };
  // Reads from a '<' to its '>' and, for a field, the data after it.
  Tag readTag(std::string& name, std::string& data, std::string& problem);
  // After a field's `count` bytes: where they end inside a UTF-8 character,
  // or short of the next tag, while `count` characters end at it (as some
  // loggers count), the field is taken by characters; true when it was.
  bool takeByCharacters(std::string& data, size_t count);
  RecordReader& in_;
  bool lastByCharacters_ = false;  // the field readTag gave was read by characters
  AdifRecord header_;
  size_t records_ = 0;
  bool started_ = false;  // the header (or the first record) is behind us
};

// The first lines of an export: a line of text, ADIF_VER, PROGRAMID and PROGRAMVERSION, <EOH>.
std::string adifHeaderText();
// What writing a record found, for the export's line.
struct AdifRecordStats {
  bool lacksBand = false;   // neither BAND nor a FREQ in a band
  bool lacksDate = false;   // no QSO_DATE or no TIME_ON: the log's date or time is in no form ADIF has
  int nonAsciiFields = 0;   // fields whose text had to be made ASCII
};
// One contact as an ADIF record: the fields the log record holds, MODE CW, <EOR>.
std::string adifRecordText(const LogRecord& record);
// The same with the contact's fields beyond the eight (log.more; nullptr for
// none): BAND, FREQ, MODE, RST_RCVD, STATION_CALLSIGN and whatever else it
// holds.  A contact imported and not changed since is written with the
// fields its file gave.  Every value goes out in ASCII.
std::string adifRecordText(const LogRecord& record, const ContactFields* extras, AdifRecordStats* stats);
// One field: <NAME:LENGTH>DATA.
std::string adifField(const std::string& name, const std::string& data);

// An ADIF contact as the log holds it.
struct AdifContact {
  LogRecord record;
  std::string problem;  // why it cannot be logged; empty when it can
  int droppedFields = 0;  // fields given twice (the first value is kept)
  int characterCountedFields = 0;  // fields whose length counted characters
  std::vector<std::string> carried;  // the ADIF names whose values the eight fields hold
  ContactFields original;            // the record's fields as the file gave them (kept by an import)
};
AdifContact logRecordFromAdif(const AdifRecord& adif);

// The log's DATE "MM-DD-YY" from ADIF's "YYYYMMDD"; nothing when it is no date
// or its year lies outside the log's two-digit century window (1950 to 2049).
std::optional<std::string> logDateFromAdif(const std::string& adifDate);
// ADIF's date from the log's; nothing when the text is no date.
std::optional<std::string> adifDateFromLog(const std::string& logDate);
// The log's TIME "HH:MM" from ADIF's "HHMM" or "HHMMSS" (seconds dropped).
std::optional<std::string> logTimeFromAdif(const std::string& adifTime);
std::optional<std::string> adifTimeFromLog(const std::string& logTime);

}  // namespace tavrin
