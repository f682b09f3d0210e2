#pragma once
// Opening a file that a path from the environment or the command line names,
// when a plain file is wanted.  Such a path may name anything: a FIFO that no
// program writes to (an ordinary open would wait for one for ever), a socket,
// a terminal, /dev/zero (endless bytes), a folder, a file of a terabyte.  The
// path is opened without waiting and looked at before a byte is read; what
// is not a plain file is refused with the words that say what it is.

#include <cstdint>
#include <string>

#include <sys/types.h>

namespace tavrin {

class PlainFile {
 public:
  // Opens `path` for reading.  `largest` > 0 refuses a file longer than that
  // many bytes (a sparse file may claim a terabyte without holding a block).
  static PlainFile open(const std::string& path, int64_t largest = 0);

  PlainFile() = default;
  ~PlainFile();
  PlainFile(PlainFile&& other) noexcept;
  PlainFile& operator=(PlainFile&& other) noexcept;
  PlainFile(const PlainFile&) = delete;
  PlainFile& operator=(const PlainFile&) = delete;

  // True when it is open and can be read (it may be empty).
  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Gives the descriptor away (to a library that closes it itself).
  int release();
  int64_t size() const { return size_; }
  // A plain file of no bytes, or /dev/null (which reads as one).
  bool empty() const { return isOpen() && size_ == 0; }
  // Why it is not open, to follow the path in a sentence: "is a FIFO, not a
  // file", "is a folder, not a file", "cannot be opened (Permission denied)",
  // "is 1099511627776 bytes long, more than 1073741824"; empty when open.
  const std::string& problem() const { return problem_; }
  // The error number of a failed open (ENOENT for a missing file), 0 otherwise.
  int openError() const { return openError_; }

  // Reads up to `most` bytes from where the file stands, going on after a
  // short read; false when the reading failed.
  bool read(std::string& bytes, size_t most);

 private:
  int fd_ = -1;
  int64_t size_ = 0;
  std::string problem_;
  int openError_ = 0;
};

// For a path about to be written by replacing it: "" when it names a plain
// file or nothing, else what it is ("is a FIFO, not a file").
std::string notPlainFileProblem(const std::string& path);

// For a path where a device is wanted (a serial port, a parallel port, the
// PC speaker): "" when it names a character device, a plain file (which
// the device's own calls then refuse) or nothing, else what it is ("is a
// FIFO, not a device").
std::string notDeviceProblem(const std::string& path);

// What a file of this type is, for a sentence: "a FIFO", "a socket",
// "a character device", "a block device", "a folder"; "" for a plain file.
std::string fileTypeWords(mode_t mode);

}  // namespace tavrin
