/*
 * Appends bytes to a file, undoing the append when a step fails, with the reads, cuts, removal and
 * lock that go with it. An append notes the file's size and last byte, writes the lacking line end
 * and the bytes, then flushes; the noted size is what the undo cuts back to. FileCalls reports
 * failures as negative error numbers, which are turned positive before they are returned from
 * here. appendToFile takes no lock itself, so a caller sharing the file must hold a FileLock
 * around it.
 */
#include "log/record_writer.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "log/log_file.h"
#include "platform/files/file_calls.h"
#include "platform/files/file_writing.h"

namespace tavrin {

namespace {

int lookAtOpenEnd(FileCalls& files, int fd, FileEnd& end) {
  int64_t size = files.size(fd);
  if (size < 0) return static_cast<int>(-size);
  end.exists = true;
  end.size = size;
  end.missingLineEnd.clear();
  if (size == 0) return 0;
  char last = 0;
  // Only the last byte matters: in a file of 120 bytes it lies at offset 119. An empty file has
  // none, hence the earlier return.
  long got = files.readAt(fd, &last, 1, size - 1);
  if (got < 0) return static_cast<int>(-got);
  // A carriage return alone already ends the field: only its line feed is missing.
  if (got == 1 && last != '\n') end.missingLineEnd = last == '\r' ? "\n" : "\r\n";
  return 0;
}

}  // namespace

// A `from` at or past the number of records gives an empty text.
std::string recordsText(const std::vector<LogRecord>& records, size_t from) {
  std::string text;
  for (size_t i = from; i < records.size(); ++i) text += recordText(records[i]);
  return text;
}

int lookAtEnd(FileCalls& files, const std::filesystem::path& path, FileEnd& end) {
  end = FileEnd{};
  OpenFile file(files, files.open(path.c_str(), O_RDONLY, 0));
  if (!file.isOpen()) return file.fd() == -ENOENT ? 0 : -file.fd();
  return lookAtOpenEnd(files, file.fd(), end);
}

int appendToFile(FileCalls& files, const std::filesystem::path& path, std::string_view bytes) {
  FileSizeSignalHeld held;
  bool created = false;
  // Reading is needed as well as writing, because the last byte is looked at through this same
  // descriptor.
  int fd = files.open(path.c_str(), O_RDWR | O_APPEND, 0);
  if (fd == -ENOENT) {
    // O_EXCL fails if another program made the file since the first open, so `created` is true
    // only for a file the undo may delete.
    fd = files.open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL, 0644);
    created = fd >= 0;
  }
  if (fd < 0) return -fd;
  OpenFile file(files, fd);
  FileEnd end;
  int error = lookAtOpenEnd(files, fd, end);
  if (error) {
    // Nothing written yet: only a file made here is taken away again.
    file.close();
    if (created) files.unlink(path.c_str());
    return error;
  }
  // The line end goes first, or the first new field would run on into the old last line.
  error = writeAll(files, fd, end.missingLineEnd);
  if (!error) error = writeAll(files, fd, bytes);
  if (!error) {
    int synced = files.sync(fd);
    if (synced < 0) error = -synced;
  }
  // Closing can report a late write error, so its result counts as part of the append.
  if (!error) error = file.close();
  if (!error && created) {
    // A new file's name is held by its folder, which needs its own flush to outlast a crash.
    int synced = files.syncFolder(folderOf(path).c_str());
    if (synced < 0) error = -synced;
  }
  if (!error) return 0;

  // Undo: the file as it was before, whatever part of the bytes reached it.
  if (created) {
    file.close();
    files.unlink(path.c_str());
    return error;
  }
  if (file.isOpen()) {
    if (files.truncate(fd, end.size) == 0) files.sync(fd);
  } else {
    cutBack(files, path, end.size);
  }
  return error;
}

int cutBack(FileCalls& files, const std::filesystem::path& path, int64_t size) {
  OpenFile file(files, files.open(path.c_str(), O_WRONLY, 0));
  if (!file.isOpen()) return -file.fd();
  int64_t now = files.size(file.fd());
  if (now < 0) return static_cast<int>(-now);
  // A file already short enough is left alone, since truncating to a larger size would pad it with
  // zero bytes.
  if (now <= size) return 0;
  int result = files.truncate(file.fd(), size);
  if (result == 0) result = files.sync(file.fd());
  if (result < 0) return -result;
  return file.close();
}

int removeFile(FileCalls& files, const std::filesystem::path& path) {
  int result = files.unlink(path.c_str());
  if (result < 0 && result != -ENOENT) return -result;
  if (result == 0) files.syncFolder(folderOf(path).c_str());
  return 0;
}

int readWholeFile(FileCalls& files, const std::filesystem::path& path, std::string& bytes) {
  bytes.clear();
  OpenFile file(files, files.open(path.c_str(), O_RDONLY, 0));
  if (!file.isOpen()) return -file.fd();
  char buffer[1 << 14];
  for (int64_t offset = 0;;) {
    long got = files.readAt(file.fd(), buffer, sizeof buffer, offset);
    if (got < 0) return static_cast<int>(-got);
    if (got == 0) return 0;
    bytes.append(buffer, static_cast<size_t>(got));
    // A short read just moves the offset by what came; only a read of 0 bytes ends the loop.
    offset += got;
  }
}

FileLock::FileLock(FileCalls& files, const std::filesystem::path& path, Kind kind, int mostTries) : files_(files) {
  // `tries` is not reset when the file is opened again, so the waits for a replaced file and its
  // successor share one limit. With mostTries 3 there are at most two waits.
  for (int tries = 1;;) {
    fd_ = files.open(path.c_str(), O_RDONLY, 0);
    if (fd_ < 0) {
      error_ = -fd_;
      fd_ = -1;
      return;
    }
    int locked = files.tryLock(fd_, kind == Kind::EXCLUSIVE);
    while (locked == -EWOULDBLOCK && tries < mostTries) {
      files.waitForLock();
      ++tries;
      locked = files.tryLock(fd_, kind == Kind::EXCLUSIVE);
    }
    // The descriptor stays open and error_ stays 0, so the caller goes on as if the lock were
    // held.
    if (locked == -ENOLCK || locked == -EOPNOTSUPP) return;  // no locks on this file system
    if (locked < 0) {
      error_ = -locked;
      letGo();
      return;
    }
    int still = files.isStillAt(fd_, path.c_str());
    if (still == 1) return;
    // Replaced (or removed) while this waited: locking the old file guards nothing.
    letGo();
    if (still < 0) {
      error_ = -still;
      return;
    }
  }
}

FileLock::~FileLock() { letGo(); }

void FileLock::letGo() {
  if (fd_ >= 0) files_.close(fd_);  // closing lets go of the lock
  // Resetting fd_ lets the destructor call this again without closing a descriptor number that may
  // since belong to another file.
  fd_ = -1;
}

std::string failureText(int error) {
  // What FileCalls says of a FIFO or a device where a data file should be.
  if (error == ENXIO) return "not a plain file";
  return std::strerror(error);
}

}  // namespace tavrin
