#pragma once
// What every writer of a data file shares: the one way a file's content is
// replaced (a new file beside it, on the disk before it is renamed over the
// old one), and the small steps the writers are built from.  Every call goes
// through FileCalls, so that a test can fail any of them.

#include <filesystem>
#include <string>
#include <string_view>

#include <signal.h>

namespace tavrin {

class FileCalls;

// Replaces the file's content in one step: `<name>.new` beside it is written,
// flushed to the disk and renamed over it.  On failure the old file stays as
// it was and the new one is removed.  0 or the error number.
int replaceFile(FileCalls& files, const std::filesystem::path& path, std::string_view bytes);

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
  int close();

 private:
  FileCalls& files_;
  int fd_;
};

// While a file is being changed, the signal for a file grown past the size
// limit (ulimit -f) waits: the write fails instead, the change is undone,
// and only then does the signal end the program.
class FileSizeSignalHeld {
 public:
  FileSizeSignalHeld();
  ~FileSizeSignalHeld();
  FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
  FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;

 private:
  sigset_t previous_;
};

// Writes every byte, going on after a short write; 0 or the error number.
int writeAll(FileCalls& files, int fd, std::string_view bytes);

// The folder a file is in ("." for a bare name).
std::string folderOf(const std::filesystem::path& path);

}  // namespace tavrin
