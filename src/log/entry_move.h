#pragma once
// Moving an accepted entry from temp.dat to log.dat so that a crash at any
// moment leaves it in exactly one of the two.
//
// Before the log is touched, a note (temp.dat.moving) is written in one step:
// the log's size before the append, the bytes appended, and what temp.dat
// holds once the entry has left it.  Then the entry is appended to the log,
// temp.dat is replaced, and the note goes.  A note that a crash left behind
// is completed before anything else writes either file: when the log holds
// the whole entry at the noted place, temp.dat gets its noted content;
// otherwise the log is cut back to its noted size and temp.dat stays as it is.

#include <filesystem>
#include <string>
#include <vector>

namespace tavrin {

class FileCalls;
struct Station;
struct LogRecord;

// Moves `accepted` (the operator's version of records[next - 1]) to the log;
// records[next..] stay pending, and temp.dat goes when none are left.
// 0 when done; otherwise the error number, and the entry is pending only
// (should even the undo fail, the note stays and completes the move later).
int moveEntryToLog(Station& station, const LogRecord& accepted, const std::vector<LogRecord>& records, size_t next);
// Completes a move that a crash interrupted, if there is one.  False, with
// the reason in station.pendingReport, when it could not be completed: the
// note stays for the next try and temp.dat must not be written meanwhile.
bool completeInterruptedMove(Station& station);
// The same for the station folder `folder` (the command-line words that
// change log.dat); the reason goes to `report`.
bool completeInterruptedMove(const std::filesystem::path& folder, FileCalls& files, std::string& report);

}  // namespace tavrin
