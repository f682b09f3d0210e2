#pragma once
// The few system calls the device backends make, behind one interface, so
// that a test can replace the machine and replay the exact sequence a backend
// issues.  Every call returns what the system call returns on success and
// -errno on failure; none of them allocates, so a backend may use ioctl and
// write from a signal handler.

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

namespace tavrin {

class SystemCalls {
 public:
  virtual ~SystemCalls() = default;
  virtual int open(const char* path, int flags) = 0;
  virtual int ioctl(int fd, unsigned long request, void* argument) noexcept = 0;
  virtual long write(int fd, const void* data, size_t size) noexcept = 0;
  virtual int close(int fd) = 0;
  // A second descriptor of the same open file (close-on-exec), for a thread
  // that watches a device while the program goes on using the first.
  virtual int duplicate(int fd) {
    (void)fd;
    return -ENOSYS;  // a machine that cannot gives no second descriptor
  }
  // Small text files and folder listings (the kernel's /proc tables).
  virtual bool readTextFile(const std::string& path, std::string& text) = 0;
  virtual std::vector<std::string> listDirectory(const std::string& path) = 0;
};

// The machine itself.
SystemCalls& realSystemCalls();

// "Permission denied" for -EACCES and the like.
std::string errorText(int negativeErrno);

}  // namespace tavrin
