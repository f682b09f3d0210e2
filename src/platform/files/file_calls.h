#pragma once
// The few system calls the data files' writers make, behind one interface, so that a
// test can put a full disk, a failing flush or a crash under it at any chosen
// call or byte.  Every call returns what the system call returns on success
// and -errno on failure.

#include <cstddef>
#include <cstdint>

namespace tavrin {

class FileCalls {
 public:
  virtual ~FileCalls() = default;
  // Plain files only: a folder gives -EISDIR, a FIFO, socket or device -ENXIO,
  // and none of them is waited on.
  virtual int open(const char* path, int flags, int mode) = 0;
  virtual long write(int fd, const void* data, size_t size) = 0;
  virtual long readAt(int fd, void* data, size_t size, int64_t offset) = 0;
  // The file's size in bytes.
  virtual int64_t size(int fd) = 0;
  virtual int truncate(int fd, int64_t size) = 0;
  // The file's data on the disk (fsync).
  virtual int sync(int fd) = 0;
  virtual int close(int fd) = 0;
  virtual int rename(const char* from, const char* to) = 0;
  virtual int unlink(const char* path) = 0;
  // A folder's entries on the disk: a rename or a new file in it survives a crash.
  virtual int syncFolder(const char* path) = 0;
  // Takes the advisory lock on an open file (flock): exclusive for a writer,
  // shared for a reader.  Never waits: -EWOULDBLOCK while another holds it.
  virtual int tryLock(int fd, bool exclusive) = 0;
  // A moment's pause before a busy lock is tried again.
  virtual void waitForLock() = 0;
  // 1 when the open file is still the one `path` names, 0 when the path now
  // names another file or none (it was replaced or removed).
  virtual int isStillAt(int fd, const char* path) = 0;
};

// The machine itself.
FileCalls& realFileCalls();

}  // namespace tavrin
