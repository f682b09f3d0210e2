#pragma once
// Capturing the working contact into temp.dat, and finishing the pending entries.

#include <vector>

#include "core/screen.h"
#include "log/companion_file.h"
#include "log/log_file.h"

namespace tavrin {

struct Station;

void captureContact(Station& station);
Screen finishEntries(Station& station);
// The operator's edits that no file could take (a full disk), as they were
// left, waiting for the next finish; the program tells them when it ends.
std::vector<LogRecord> unwrittenEdits(const Station& station);
// The entry form; a date or time typed in a form the log cannot export is
// refused with the form to type (or, where it can mean only one date or
// time, written in the log's form).
LogRecord editLogEntry(Station& station, LogRecord record);
// The same showing the band, frequency and mode the entry holds beside its
// eight fields; for one that came without a band F11 steps the band.
LogRecord editLogEntry(Station& station, LogRecord record, ContactFields* fields);

constexpr const char* kDateRefusal = "The date is MM-DD-YY (01-03-27) or YYYY-MM-DD (2027-01-03)";
constexpr const char* kTimeRefusal = "The time is UTC as HH:MM (17:07) or HHMM (1707)";

}  // namespace tavrin
