#include "log/entry_move.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/station.h"
#include "log/companion_file.h"
#include "log/leftovers.h"
#include "log/log_file.h"
#include "log/record_writer.h"
#include "platform/files/file_calls.h"

namespace tavrin {

namespace {

constexpr const char* kNoteName = "temp.dat.moving";
constexpr const char* kNoteTitle = "ENTRY MOVING TO LOG.DAT";
// The same with the companion files' parts.
constexpr const char* kNoteTitleWithCompanion = "ENTRY MOVING TO LOG.DAT AND LOG.MORE";

// What the note holds.
struct MoveNote {
  int64_t logSize = 0;      // log.dat's size before the append
  std::string appended;     // the bytes appended to it
  bool pendingLeft = false; // false: temp.dat goes
  std::string pending;      // temp.dat's content after the move
  int64_t companionSize = 0;       // log.more's size before its append
  std::string companionAppended;   // the bytes appended to it ("": none)
  bool pendingCompanionLeft = false;  // false: temp.more goes
  std::string pendingCompanion;    // temp.more's content after the move
};

// Title, the sizes and lengths one a line (-1: the file goes), then the
// bytes: appended to log.dat, temp.dat's new content, appended to log.more,
// temp.more's new content.
std::string noteText(const MoveNote& note) {
  auto line = [](int64_t value) { return std::to_string(value) + "\r\n"; };
  auto length = [](bool left, const std::string& bytes) { return left ? static_cast<int64_t>(bytes.size()) : -1; };
  std::string text = std::string(kNoteTitleWithCompanion) + "\r\n" + line(note.logSize) +
                     line(static_cast<int64_t>(note.appended.size())) + line(length(note.pendingLeft, note.pending)) +
                     line(note.companionSize) + line(static_cast<int64_t>(note.companionAppended.size())) +
                     line(length(note.pendingCompanionLeft, note.pendingCompanion));
  return text + note.appended + note.pending + note.companionAppended + note.pendingCompanion;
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

// Reads a note of either form (one written before the companion files knew
// only log.dat and temp.dat).
bool parseNote(const std::string& text, MoveNote& note) {
  std::string title = std::string(kNoteTitle) + "\r\n";
  std::string titleWithCompanion = std::string(kNoteTitleWithCompanion) + "\r\n";
  bool withCompanion = text.compare(0, titleWithCompanion.size(), titleWithCompanion) == 0;
  if (!withCompanion && text.compare(0, title.size(), title) != 0) return false;
  size_t at = withCompanion ? titleWithCompanion.size() : title.size();
  int64_t appendedLength = 0, pendingLength = 0, companionLength = 0, pendingCompanionLength = -1;
  if (!takeNumberLine(text, at, note.logSize) || !takeNumberLine(text, at, appendedLength) ||
      !takeNumberLine(text, at, pendingLength))
    return false;
  if (withCompanion && (!takeNumberLine(text, at, note.companionSize) || !takeNumberLine(text, at, companionLength) ||
                        !takeNumberLine(text, at, pendingCompanionLength)))
    return false;
  if (note.logSize < 0 || appendedLength < 0 || pendingLength < -1 || note.companionSize < 0 || companionLength < 0 ||
      pendingCompanionLength < -1)
    return false;
  uint64_t rest = text.size() - at;
  uint64_t lengths[] = {static_cast<uint64_t>(appendedLength), static_cast<uint64_t>(std::max<int64_t>(pendingLength, 0)),
                        static_cast<uint64_t>(companionLength),
                        static_cast<uint64_t>(std::max<int64_t>(pendingCompanionLength, 0))};
  uint64_t wanted = 0;
  for (uint64_t part : lengths) {
    if (part > rest) return false;
    wanted += part;
  }
  if (rest != wanted) return false;
  std::string* parts[] = {&note.appended, &note.pending, &note.companionAppended, &note.pendingCompanion};
  for (int i = 0; i < 4; ++i) {
    *parts[i] = text.substr(at, static_cast<size_t>(lengths[i]));
    at += static_cast<size_t>(lengths[i]);
  }
  note.pendingLeft = pendingLength >= 0;
  note.pendingCompanionLeft = pendingCompanionLength >= 0;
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

// temp.more likewise.
int updatePendingCompanion(FileCalls& files, const std::filesystem::path& companionFile, const MoveNote& note) {
  if (!note.pendingCompanionLeft) return removeFile(files, companionFile);
  return replaceFile(files, companionFile, note.pendingCompanion);
}

// Whether `tail` (what a file holds from a noted size on) begins with all of
// `bytes`, or is a start of them that an interrupted append left.
bool holdsAll(const std::string& tail, const std::string& bytes) {
  return tail.size() >= bytes.size() && tail.compare(0, bytes.size(), bytes) == 0;
}
bool holdsStartOnly(const std::string& tail, int64_t fileSize, int64_t notedSize, const std::string& bytes) {
  return fileSize > notedSize && fileSize - notedSize < static_cast<int64_t>(bytes.size()) &&
         bytes.compare(0, tail.size(), tail) == 0;
}

// log.more after a crash: with the entry logged, it holds the entry's record
// at the noted place (appended again when an append was cut short or never
// made); with the entry pending, a record or part of one appended for it is
// cut away.  What another writer appended after the noted size is left.
int settleLogCompanion(FileCalls& files, const std::filesystem::path& companionFile, const MoveNote& note,
                       bool logged) {
  if (note.companionAppended.empty()) return 0;
  std::string tail;
  int64_t size = 0;
  int error = readTail(files, companionFile, note.companionSize, note.companionAppended.size() + 1, tail, size);
  if (error && error != ENOENT) return error;
  bool all = holdsAll(tail, note.companionAppended);
  bool startOnly = holdsStartOnly(tail, size, note.companionSize, note.companionAppended);
  if (logged) {
    if (all) return 0;
    if (startOnly) error = cutBack(files, companionFile, note.companionSize);
    if (error) return error;
    // Appended afresh after what is there now: the record names its
    // contact, so it still finds it.
    std::string record = note.companionAppended;
    size_t lineEnd = record.find_first_not_of("\r\n");
    record.erase(0, lineEnd == std::string::npos ? record.size() : lineEnd);
    for (std::string prefix : {companionHeaderText("log.dat"), std::string("<EOR>\r\n")})
      if (record.compare(0, prefix.size(), prefix) == 0) record.erase(0, prefix.size());
    return appendToFile(files, companionFile, companionAppendPrefix(files, companionFile, "log.dat") + record);
  }
  if (all && size == note.companionSize + static_cast<int64_t>(note.companionAppended.size()))
    return cutBack(files, companionFile, note.companionSize);
  if (startOnly) return cutBack(files, companionFile, note.companionSize);
  return 0;
}

}  // namespace

int moveEntryToLog(Station& station, const LogRecord& accepted, const std::vector<LogRecord>& records, size_t next,
                   const std::vector<ContactFields>& fields) {
  FileCalls& files = *station.fileCalls;
  std::filesystem::path log = station.file("log.dat"), noteFile = station.file(kNoteName);
  std::filesystem::path companion = station.file(kLogCompanionName);
  // Held through the whole move, its undo included: an import beside this
  // program neither replaces the log between the look at its end and the
  // append, nor gains contacts that a cut back would take away.  Without a
  // log there is nothing to lose: the append makes it.  log.more is written
  // under the same lock.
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

  // The entry's place in the log, for its record in log.more.
  std::string companionBytes;  // what is appended to log.more (its missing line end aside)
  const ContactFields* entryFields = next >= 1 && next - 1 < fields.size() ? &fields[next - 1] : nullptr;
  // The count is known while the log has the size this program left it
  // with; a log changed beside it is counted again.
  Station::LogRecordCount& count = station.logRecordCount;
  bool countKnown = count.size == end.size;
  size_t place = countKnown ? count.records : 0;
  if (entryFields && !entryFields->empty()) {
    if (!countKnown) {
      RecordReader reader = openForReading(log);
      if (reader.isOpen()) forEachRecord(reader, [&](const LogRecordView&) { ++place; });
      if (reader.failed()) return EIO;
      countKnown = true;
    }
    FileEnd companionEnd;
    if (int error = lookAtEnd(files, companion, companionEnd)) return error;
    note.companionSize = companionEnd.size;
    companionBytes = companionAppendPrefix(files, companion, "log.dat") +
                     companionRecordText(place + 1, storableRecord(accepted), *entryFields);
    note.companionAppended = companionEnd.missingLineEnd + companionBytes;
  }
  std::string pendingCompanion = note.pendingLeft ? pendingCompanionText(records, fields, next) : std::string();
  note.pendingCompanionLeft = !pendingCompanion.empty();
  note.pendingCompanion = pendingCompanion;

  if (int error = replaceFile(files, noteFile, noteText(note))) return error;
  if (!companionBytes.empty()) {
    if (int error = appendToFile(files, companion, companionBytes)) {
      removeFile(files, noteFile);
      return error;
    }
  }
  if (int error = appendToFile(files, log, entry)) {
    if (note.companionAppended.empty() || cutBack(files, companion, note.companionSize) == 0) removeFile(files, noteFile);
    return error;
  }
  if (int error = updatePending(files, station.file("temp.dat"), note)) {
    // temp.dat still holds the entry: take it out of the log again.
    bool undone = cutBack(files, log, note.logSize) == 0 &&
                  (note.companionAppended.empty() || cutBack(files, companion, note.companionSize) == 0);
    if (undone) removeFile(files, noteFile);
    return error;
  }
  count = countKnown ? Station::LogRecordCount{end.size + static_cast<int64_t>(note.appended.size()), place + 1}
                     : Station::LogRecordCount{};
  // The entry has moved.  A temp.more not rewritten still names the entries
  // left by their calls, dates and times, which is how they are found.
  updatePendingCompanion(files, station.file(kPendingCompanionName), note);
  // Should the note stay (a failed removal), completing it later only writes
  // temp.dat as it now is, before anything else may write it.
  removeFile(files, noteFile);
  return 0;
}

namespace {

bool completeNote(const std::filesystem::path& folder, FileCalls& files, std::string& report) {
  std::filesystem::path log = folder / "log.dat", noteFile = folder / kNoteName;
  std::filesystem::path companion = folder / kLogCompanionName;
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
  bool logged = holdsAll(tail, note.appended);
  if (logged) {
    error = settleLogCompanion(files, companion, note, true);
    if (!error) error = updatePending(files, folder / "temp.dat", note);
    if (!error) error = updatePendingCompanion(files, folder / kPendingCompanionName, note);
  } else {
    if (holdsStartOnly(tail, logSize, note.logSize, note.appended))
      error = cutBack(files, log, note.logSize);  // the start of the entry only: it stays pending
    // Anything else after the noted size is not this move's: the log is left
    // alone and the entry stays pending.
    if (!error) error = settleLogCompanion(files, companion, note, false);
  }
  if (!error) error = removeFile(files, noteFile);
  if (error) {
    report = "An interrupted finish could not be completed (" + failureText(error) + ")";
    return false;
  }
  return true;
}

}  // namespace

bool completeInterruptedMove(const std::filesystem::path& folder, FileCalls& files, std::string& report) {
  if (!completeNote(folder, files, report)) return false;
  // With no move under way, what a replacement stopped short of its rename
  // left behind is of no use to anyone.
  removeLeftovers(folder, files);
  return true;
}

bool completeInterruptedMove(Station& station) {
  return completeInterruptedMove(station.folder, *station.fileCalls, station.pendingReport);
}

}  // namespace tavrin
