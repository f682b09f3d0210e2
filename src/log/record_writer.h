#pragma once
// The one writer of log.dat and temp.dat.  An append lands whole or leaves
// the file exactly as it was; a file is replaced in one step (a new file
// beside it, on the disk before it is renamed over the old one: replaceFile,
// shared with every writer of a data file).  Every call goes through
// FileCalls, so that a test can fail any of them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_writing.h"

namespace tavrin {

class FileCalls;
struct LogRecord;

// The bytes of records as they are written: eight lines each.
std::string recordsText(const std::vector<LogRecord>& records, size_t from = 0);

// How a file ends, as an append finds it: its size (0 when it does not exist)
// and the line end its last line lacks ("" when it has one or is empty).
struct FileEnd {
  bool exists = false;
  int64_t size = 0;
  std::string missingLineEnd;
};
// 0, or the error number when the file cannot be looked at.
int lookAtEnd(FileCalls& files, const std::filesystem::path& path, FileEnd& end);

// Appends `bytes` at the end of the file, creating it when missing, after the
// line end its last line lacks.  0 once everything has reached the disk; on
// any failure (a short write, a full disk, a failed flush) the file is cut
// back to its old size, or removed when this call made it, and the error
// number is returned.
int appendToFile(FileCalls& files, const std::filesystem::path& path, std::string_view bytes);
// Cuts a file back to `size` bytes (undoing an append); 0 or the error number.
int cutBack(FileCalls& files, const std::filesystem::path& path, int64_t size);
// Removes a file for good (the folder is flushed too); a missing file counts as removed.
int removeFile(FileCalls& files, const std::filesystem::path& path);
// The whole content of a file; 0 or the error number (ENOENT when it is missing).
int readWholeFile(FileCalls& files, const std::filesystem::path& path, std::string& bytes);

// How often a busy lock is tried before the change is given up (about five
// seconds with the machine's pause between tries).
constexpr int kLockTries = 1000;

// The lock every writer of log.dat holds while it changes the file (the
// program finishing an entry, an import beside it), and an export holds
// shared so that it reads whole records: an advisory lock (flock) on the
// file itself.  A file replaced while this waited for its lock is let go and
// the one the path now names is locked instead, so that what is written
// under the lock lands in the file that stays.  A busy lock is waited for a
// few seconds at most; on a file system without locks the writers go on as
// they would alone.
class FileLock {
 public:
  enum class Kind { SHARED, EXCLUSIVE };
  // `tries`: how often a busy lock is tried (1: not waited for at all).
  FileLock(FileCalls& files, const std::filesystem::path& path, Kind kind, int tries = kLockTries);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // 0 while held; ENOENT when there is no file to lock; EWOULDBLOCK when
  // another writer held it through the whole wait; or why it could not be opened.
  int error() const { return error_; }

 private:
  void letGo();

  FileCalls& files_;
  int fd_ = -1;
  int error_ = 0;
};

// "No space left on device" for ENOSPC.
std::string failureText(int error);

}  // namespace tavrin
