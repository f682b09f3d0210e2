/*
 * Carries out the data files' calls on the real system and turns a failure into a negative error
 * number on the spot, so callers need not look at errno. Writing, reading, truncating and locking
 * start again when a signal interrupts them. The object keeps nothing between calls, so one
 * instance serves every caller.
 */
#include "platform/files/file_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace tavrin {

namespace {

// Must come straight after the failed call, before another call can change errno.
int failed() { return -errno; }

class LinuxFileCalls : public FileCalls {
 public:
  int open(const char* path, int flags, int mode) override {
    // The data files are plain files.  Should a FIFO, a device or a folder
    // stand in the place of one, it is opened without waiting (a FIFO with
    // no other end would hold the program for ever) and refused.
    int fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0) return failed();
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      // Anything but a folder gives ENXIO, a failed fstat included, because `status` then still
      // holds its zeros.
      int error = S_ISDIR(status.st_mode) ? EISDIR : ENXIO;
      ::close(fd);
      return -error;
    }
    return fd;
  }
  long write(int fd, const void* data, size_t size) override {
    for (;;) {
      // A short count goes back as it is; writeAll() sends the rest.
      long written = ::write(fd, data, size);
      if (written >= 0) return written;
      if (errno != EINTR) return failed();
    }
  }
  long readAt(int fd, void* data, size_t size, int64_t offset) override {
    for (;;) {
      // pread leaves the descriptor's own position alone; 0 means the offset is at or past the
      // end.
      long got = ::pread(fd, data, size, static_cast<off_t>(offset));
      if (got >= 0) return got;
      if (errno != EINTR) return failed();
    }
  }
  int64_t size(int fd) override {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return failed();
    return static_cast<int64_t>(status.st_size);
  }
  int truncate(int fd, int64_t size) override {
    for (;;) {
      if (::ftruncate(fd, static_cast<off_t>(size)) == 0) return 0;
      if (errno != EINTR) return failed();
    }
  }
  int sync(int fd) override { return ::fsync(fd) == 0 ? 0 : failed(); }
  int close(int fd) override { return ::close(fd) == 0 ? 0 : failed(); }
  int rename(const char* from, const char* to) override { return std::rename(from, to) == 0 ? 0 : failed(); }
  int unlink(const char* path) override { return ::unlink(path) == 0 ? 0 : failed(); }
  int syncFolder(const char* path) override {
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failed();
    // The result is settled before the close, which could overwrite errno.
    int result = ::fsync(fd) == 0 ? 0 : failed();
    ::close(fd);
    return result;
  }
  int tryLock(int fd, bool exclusive) override {
    for (;;) {
      // With LOCK_NB a lock held elsewhere is an error at once, and only an interruption leads to
      // another try.
      if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return 0;
      if (errno != EINTR) return failed();
    }
  }
  void waitForLock() override {
    // 5,000,000 nanoseconds are 5 ms; a signal may cut the pause short.
    struct timespec pause = {0, 5'000'000};
    ::nanosleep(&pause, nullptr);
  }
  int isStillAt(int fd, const char* path) override {
    struct stat open {}, named {};
    if (::fstat(fd, &open) != 0) return failed();
    if (::stat(path, &named) != 0) return errno == ENOENT ? 0 : failed();
    // Inode numbers repeat between file systems, so the device must match too. After a rename over
    // `path`, the old descriptor gets 0 here.
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino ? 1 : 0;
  }
};

}  // namespace

FileCalls& realFileCalls() {
  static LinuxFileCalls calls;  // stateless
  return calls;
}

}  // namespace tavrin
