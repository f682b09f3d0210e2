#pragma once
// Moving an accepted entry from temp.dat to log.dat so that a crash at any
// moment leaves it in exactly one of the two.
//
// Before the log is touched, a note (temp.dat.moving) is written in one step:
// the sizes of log.dat and log.more before the appends, the bytes appended to
// each, and what temp.dat and temp.more hold once the entry has left them.
// Then the entry's record is appended to log.more and the entry to the log,
// temp.dat and temp.more are replaced, and the note goes.  A note that a crash left behind
// is completed before anything else writes either file: when the log holds
// the whole entry at the noted place, temp.dat gets its noted content;
// otherwise the log is cut back to its noted size and temp.dat stays as it is.
// log.more follows the log: its record is there when the entry is logged,
// and gone when the entry stays pending.

#include <filesystem>
#include <string>
#include <vector>

#include "log/companion_file.h"

namespace tavrin {

class FileCalls;
struct Station;
struct LogRecord;

// Moves `accepted` (the operator's version of records[next - 1]) to the log,
// with its fields beyond the eight (fields[next - 1], when there are any) to
// log.more; records[next..] stay pending with theirs in temp.more, and
// temp.dat and temp.more go when none are left.
// 0 when done; otherwise the error number, and the entry is pending only
// (should even the undo fail, the note stays and completes the move later).
int moveEntryToLog(Station& station, const LogRecord& accepted, const std::vector<LogRecord>& records, size_t next,
                   const std::vector<ContactFields>& fields = {});
// Completes a move that a crash interrupted, if there is one, and then
// removes the temporaries a crash left (see leftovers.h).  False, with
// the reason in station.pendingReport, when it could not be completed: the
// note stays for the next try and temp.dat must not be written meanwhile.
bool completeInterruptedMove(Station& station);
// The same for the station folder `folder` (the command-line words that
// change log.dat); the reason goes to `report`.
bool completeInterruptedMove(const std::filesystem::path& folder, FileCalls& files, std::string& report);

}  // namespace tavrin
