#include "log/record_writer.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstring>

#include "log/log_file.h"
#include "platform/file_calls.h"

namespace tavrin {

namespace {

// An open file that is closed however the caller leaves.
class OpenFile {
 public:
  OpenFile(FileCalls& files, int fd) : files_(files), fd_(fd) {}
  ~OpenFile() { close(); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  // 0 or the error number.
  int close() {
    if (fd_ < 0) return 0;
    int result = files_.close(fd_);
    fd_ = -1;
    return result < 0 ? -result : 0;
  }

 private:
  FileCalls& files_;
  int fd_;
};

// While a file is being changed, the signal for a file grown past the size
// limit (ulimit -f) waits: the write fails instead, the file is cut back,
// and only then does the signal end the program.
class FileSizeSignalHeld {
 public:
  FileSizeSignalHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~FileSizeSignalHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
  FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;

 private:
  sigset_t previous_;
};

// Writes every byte, going on after a short write; 0 or the error number.
int writeAll(FileCalls& files, int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    long written = files.write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) return static_cast<int>(-written);
    if (written == 0) return ENOSPC;  // nothing taken: the disk is full
    done += static_cast<size_t>(written);
  }
  return 0;
}

std::string folderOf(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

int lookAtOpenEnd(FileCalls& files, int fd, FileEnd& end) {
  int64_t size = files.size(fd);
  if (size < 0) return static_cast<int>(-size);
  end.exists = true;
  end.size = size;
  end.missingLineEnd.clear();
  if (size == 0) return 0;
  char last = 0;
  long got = files.readAt(fd, &last, 1, size - 1);
  if (got < 0) return static_cast<int>(-got);
  // A carriage return alone already ends the field: only its line feed is missing.
  if (got == 1 && last != '\n') end.missingLineEnd = last == '\r' ? "\n" : "\r\n";
  return 0;
}

}  // namespace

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
  int fd = files.open(path.c_str(), O_RDWR | O_APPEND, 0);
  if (fd == -ENOENT) {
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
  error = writeAll(files, fd, end.missingLineEnd);
  if (!error) error = writeAll(files, fd, bytes);
  if (!error) {
    int synced = files.sync(fd);
    if (synced < 0) error = -synced;
  }
  if (!error) error = file.close();
  if (!error && created) {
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
  if (now <= size) return 0;
  int result = files.truncate(file.fd(), size);
  if (result == 0) result = files.sync(file.fd());
  if (result < 0) return -result;
  return file.close();
}

int replaceFile(FileCalls& files, const std::filesystem::path& path, std::string_view bytes) {
  FileSizeSignalHeld held;
  std::filesystem::path fresh = path;
  fresh += ".new";
  int error = 0;
  {
    OpenFile file(files, files.open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    if (!file.isOpen()) return -file.fd();
    error = writeAll(files, file.fd(), bytes);
    if (!error) {
      int synced = files.sync(file.fd());
      if (synced < 0) error = -synced;
    }
    int closed = file.close();
    if (!error) error = closed;
  }
  if (!error) {
    int renamed = files.rename(fresh.c_str(), path.c_str());
    if (renamed < 0) error = -renamed;
  }
  if (error) {
    files.unlink(fresh.c_str());
    return error;
  }
  // The rename is the change; the folder's flush only makes it last through a
  // power cut, and failing it does not undo it.
  files.syncFolder(folderOf(path).c_str());
  return 0;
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
    offset += got;
  }
}

std::string failureText(int error) { return std::strerror(error); }

}  // namespace tavrin
