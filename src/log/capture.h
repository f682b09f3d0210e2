#pragma once
// Capturing the working contact into temp.dat, and finishing the pending entries.

#include <vector>

#include "core/screen.h"
#include "log/log_file.h"

namespace tavrin {

struct Station;

void captureContact(Station& station);
Screen finishEntries(Station& station);
// The operator's edits that no file could take (a full disk), as they were
// left, waiting for the next finish; the program tells them when it ends.
std::vector<LogRecord> unwrittenEdits(const Station& station);
LogRecord editLogEntry(Station& station, LogRecord record);

}  // namespace tavrin
