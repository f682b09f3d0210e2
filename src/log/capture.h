#pragma once
// Capturing the working contact into temp.dat, and finishing the pending entries.

#include "core/screen.h"

namespace tavrin {

struct Station;
struct LogRecord;

void captureContact(Station& station);
Screen finishEntries(Station& station);
LogRecord editLogEntry(Station& station, LogRecord record);

}  // namespace tavrin
