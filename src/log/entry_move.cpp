#include "log/entry_move.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/station.h"
#include "log/log_file.h"
#include "log/record_writer.h"
#include "platform/files/file_calls.h"

namespace tavrin {

namespace {

constexpr const char* kNoteName = "temp.dat.moving";
constexpr const char* kNoteTitle = "ENTRY MOVING TO LOG.DAT";

// What the note holds.
struct MoveNote {
  int64_t logSize = 0;      // log.dat's size before the append
  std::string appended;     // the bytes appended to it
  bool pendingLeft = false; // false: temp.dat goes
  std::string pending;      // temp.dat's content after the move
};

// Title, the log's size, the two lengths (-1: temp.dat goes), one a line;
// then the appended bytes and temp.dat's new content.
std::string noteText(const MoveNote& note) {
  std::string text = kNoteTitle;
  text += "\r\n" + std::to_string(note.logSize) + "\r\n" + std::to_string(note.appended.size()) + "\r\n" +
          (note.pendingLeft ? std::to_string(note.pending.size()) : std::string("-1")) + "\r\n";
  return text + note.appended + note.pending;
}

bool takeNumberLine(const std::string& text, size_t& at, int64_t& value) {
  size_t end = text.find("\r\n", at);
  if (end == std::string::npos || end == at) return false;
  std::string digits = text.substr(at, end - at);
  char* stop = nullptr;
  errno = 0;
  long long parsed = std::strtoll(digits.c_str(), &stop, 10);
  if (errno != 0 || *stop != '\0') return false;
  value = parsed;
  at = end + 2;
  return true;
}

bool parseNote(const std::string& text, MoveNote& note) {
  std::string title = std::string(kNoteTitle) + "\r\n";
  if (text.compare(0, title.size(), title) != 0) return false;
  size_t at = title.size();
  int64_t appendedLength = 0, pendingLength = 0;
  if (!takeNumberLine(text, at, note.logSize) || !takeNumberLine(text, at, appendedLength) ||
      !takeNumberLine(text, at, pendingLength))
    return false;
  if (note.logSize < 0 || appendedLength < 0 || pendingLength < -1) return false;
  uint64_t rest = text.size() - at;
  uint64_t wanted = static_cast<uint64_t>(appendedLength) + static_cast<uint64_t>(std::max<int64_t>(pendingLength, 0));
  if (rest != wanted) return false;
  note.appended = text.substr(at, static_cast<size_t>(appendedLength));
  note.pendingLeft = pendingLength >= 0;
  note.pending = note.pendingLeft ? text.substr(at + static_cast<size_t>(appendedLength)) : std::string();
  return true;
}

// Up to `most` bytes of a file from `from` on, and the file's size.
int readTail(FileCalls& files, const std::filesystem::path& path, int64_t from, size_t most, std::string& tail,
             int64_t& size) {
  tail.clear();
  size = 0;
  int fd = files.open(path.c_str(), O_RDONLY, 0);
  if (fd < 0) return -fd;
  int error = 0;
  size = files.size(fd);
  if (size < 0) {
    error = static_cast<int>(-size);
  } else if (size > from) {
    tail.resize(std::min<uint64_t>(most, static_cast<uint64_t>(size - from)));
    size_t got = 0;
    while (got < tail.size()) {
      long n = files.readAt(fd, tail.data() + got, tail.size() - got, from + static_cast<int64_t>(got));
      if (n <= 0) {
        error = n < 0 ? static_cast<int>(-n) : EIO;
        break;
      }
      got += static_cast<size_t>(n);
    }
  }
  files.close(fd);
  return error;
}

// temp.dat as the note says it is once the entry has left it.
int updatePending(FileCalls& files, const std::filesystem::path& pendingFile, const MoveNote& note) {
  if (!note.pendingLeft) return removeFile(files, pendingFile);
  return replaceFile(files, pendingFile, note.pending);
}

}  // namespace

int moveEntryToLog(Station& station, const LogRecord& accepted, const std::vector<LogRecord>& records, size_t next) {
  FileCalls& files = *station.fileCalls;
  std::filesystem::path log = station.file("log.dat"), noteFile = station.file(kNoteName);
  // Held through the whole move, its undo included: an import beside this
  // program neither replaces the log between the look at its end and the
  // append, nor gains contacts that a cut back would take away.  Without a
  // log there is nothing to lose: the append makes it.
  FileLock lock(files, log, FileLock::Kind::EXCLUSIVE);
  if (lock.error() && lock.error() != ENOENT) return lock.error();
  FileEnd end;
  if (int error = lookAtEnd(files, log, end)) return error;
  std::string entry = recordText(accepted);
  MoveNote note;
  note.logSize = end.size;
  note.appended = end.missingLineEnd + entry;
  note.pendingLeft = next < records.size();
  note.pending = recordsText(records, next);

  if (int error = replaceFile(files, noteFile, noteText(note))) return error;
  if (int error = appendToFile(files, log, entry)) {
    removeFile(files, noteFile);
    return error;
  }
  if (int error = updatePending(files, station.file("temp.dat"), note)) {
    // temp.dat still holds the entry: take it out of the log again.
    if (cutBack(files, log, note.logSize) == 0) removeFile(files, noteFile);
    return error;
  }
  // Should the note stay (a failed removal), completing it later only writes
  // temp.dat as it now is, before anything else may write it.
  removeFile(files, noteFile);
  return 0;
}

bool completeInterruptedMove(const std::filesystem::path& folder, FileCalls& files, std::string& report) {
  std::filesystem::path log = folder / "log.dat", noteFile = folder / kNoteName;
  std::string text;
  int error = readWholeFile(files, noteFile, text);
  if (error == ENOENT) return true;
  MoveNote note;
  if (error || !parseNote(text, note)) {
    report = std::string(kNoteName) + " could not be read: the pending entries are left as they are";
    return false;
  }
  FileLock lock(files, log, FileLock::Kind::EXCLUSIVE);
  if (lock.error() && lock.error() != ENOENT) {
    report = "log.dat could not be read (" + failureText(lock.error()) + "): an interrupted finish waits";
    return false;
  }
  // What the log holds from the noted size on (a lifetime log is not read whole).
  std::string tail;
  int64_t logSize = 0;
  error = readTail(files, log, note.logSize, note.appended.size() + 1, tail, logSize);
  if (error && error != ENOENT) {
    report = "log.dat could not be read (" + failureText(error) + "): an interrupted finish waits";
    return false;
  }
  bool logged = tail.size() >= note.appended.size() && tail.compare(0, note.appended.size(), note.appended) == 0;
  if (logged) {
    error = updatePending(files, folder / "temp.dat", note);
  } else if (logSize > note.logSize && logSize - note.logSize < static_cast<int64_t>(note.appended.size()) &&
             note.appended.compare(0, tail.size(), tail) == 0) {
    error = cutBack(files, log, note.logSize);  // the start of the entry only: it stays pending
  }
  // Anything else after the noted size is not this move's: the log is left
  // alone and the entry stays pending.
  if (!error) error = removeFile(files, noteFile);
  if (error) {
    report = "An interrupted finish could not be completed (" + failureText(error) + ")";
    return false;
  }
  return true;
}

bool completeInterruptedMove(Station& station) {
  return completeInterruptedMove(station.folder, *station.fileCalls, station.pendingReport);
}

}  // namespace tavrin
