#pragma once
// The log to and from ADIF files: the whole of log.dat written as ADIF, and
// the contacts of an ADIF file added to log.dat in one replacement.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "log/log_file.h"
#include "platform/files/file_calls.h"

namespace tavrin {

struct AdifExport {
  size_t contacts = 0;
  size_t withoutBand = 0;      // contacts with neither BAND nor a FREQ in a band
  size_t withoutDate = 0;      // contacts without a QSO_DATE or a TIME_ON
  size_t nonAsciiFields = 0;   // fields whose text was made ASCII
  size_t unmatchedExtras = 0;  // records of log.more that name no contact (damaged ones included)
  std::string failure;  // why nothing was written; empty when the file was written
};

// Every contact the reader holds (the header record left out) as ADIF,
// replacing `target`; each with its fields beyond the eight from
// `companion` (log.more; none when empty).
AdifExport exportAdif(RecordReader& log, const std::filesystem::path& target, FileCalls& files = realFileCalls(),
                      const std::filesystem::path& companion = {});
// What the operator should know of an export beyond its count: "12 contacts
// have no band: upload services will refuse them", the fields made ASCII,
// the records of log.more that name no contact.
std::vector<std::string> exportRemarks(const AdifExport& result);
// The operator's line: "Wrote 42 contacts to log.adi", then the remarks.
std::string exportSummary(const AdifExport& result, const std::filesystem::path& target);

struct AdifImport {
  size_t added = 0;
  size_t alreadyPresent = 0;  // the same call, date and time are in the log already
  size_t rejected = 0;
  std::vector<std::string> firstRejects;  // "record 7: no CALL", for the first few
  int droppedFields = 0;                  // fields given twice in a record (the first value is kept)
  size_t characterCountedFields = 0;      // fields whose length counted UTF-8 characters, read so
  size_t keptFields = 0;                  // fields of the added contacts kept in log.more only
  std::string failure;                    // why log.dat was left as it was; empty on success
};

// The longest ADIF file an import reads: some three million contacts.
constexpr int64_t kLargestAdifFile = int64_t{1} << 30;

// Adds the contacts of an ADIF file to the log, and every field of each to
// log.more beside it; a log that does not exist yet is made with its header
// record.  The log is replaced whole or left alone.
AdifImport importAdif(const std::filesystem::path& logFile, const std::filesystem::path& adifFile,
                      FileCalls& files = realFileCalls());
// One line: "log.dat: 10 contacts added, 2 already present, 1 rejected (record 7: no CALL), 30 fields
// beyond the eight kept in log.more".
std::string importSummary(const AdifImport& result, const std::filesystem::path& adifFile);

}  // namespace tavrin
