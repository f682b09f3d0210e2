#pragma once
// log.dat and temp.dat: eight-line records, the field reader, appending, and
// the call list built from the log at start-up.

#include <cstdio>
#include <filesystem>
#include <string>

namespace tavrin {

struct Station;

struct LogRecord {
  std::string call, name, city, state, date, time, report, notes;
  bool operator==(const LogRecord&) const = default;
};

// Opens log.dat for reading at its first record, creating it with the header
// record when it does not exist.  nullptr when it cannot be opened.
std::FILE* openLogForReading(Station& station);
// Reads the next eight fields; callers test for the end of the file first.
LogRecord readLogRecord(std::FILE* file);
// Reads one field by the field rules (shared with the help file reader).
std::string readField(std::FILE* file);
// True when the file has data left.
bool hasDataLeft(std::FILE* file);
void appendLogRecord(std::FILE* file, const LogRecord& record);
void buildCallList(Station& station);
void addToCallList(Station& station, const std::string& call);
LogRecord headerRecord();

}  // namespace tavrin
