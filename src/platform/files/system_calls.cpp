/*
 * Gives the device backends their system calls, with failures returned as negative error numbers.
 * The ioctl and write calls also leave errno untouched, so that they can run inside a signal
 * handler. The object holds no state and is shared.
 */
#include "platform/files/system_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tavrin {

namespace {

class LinuxSystemCalls : public SystemCalls {
 public:
  int open(const char* path, int flags) override {
    int fd = ::open(path, flags | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
  }
  int ioctl(int fd, unsigned long request, void* argument) noexcept override {
    int saved = errno;  // a signal handler must leave errno as it found it
    int result = ::ioctl(fd, request, argument);
    // The error number must be taken before errno is put back below.
    if (result < 0) result = -errno;
    errno = saved;
    return result;
  }
  long write(int fd, const void* data, size_t size) noexcept override {
    int saved = errno;
    // Made once only: an interruption or a short count is the caller's to handle.
    long result = ::write(fd, data, size);
    if (result < 0) result = -errno;
    errno = saved;
    return result;
  }
  int close(int fd) override { return ::close(fd) == 0 ? 0 : -errno; }
  int duplicate(int fd) override {
    // Plain dup() would leave the copy open across an exec.
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return copy >= 0 ? copy : -errno;
  }
  bool readTextFile(const std::string& path, std::string& text) override {
    std::ifstream in(path);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return true;
  }
  std::vector<std::string> listDirectory(const std::string& path) override {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    // A folder that cannot be opened looks the same as an empty one.
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order. This one goes by characters, so "event10" comes before "event2".
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace

SystemCalls& realSystemCalls() {
  static LinuxSystemCalls calls;  // stateless
  return calls;
}

// Takes the result as the calls return it: -2 gives the text for error 2.
std::string errorText(int negativeErrno) { return std::strerror(-negativeErrno); }

}  // namespace tavrin
