#include "platform/files/plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace tavrin {

namespace {

// /dev/null: the one device that is taken for what it reads as, an empty file.
bool isNullDevice(const struct stat& status) {
  return S_ISCHR(status.st_mode) && major(status.st_rdev) == 1 && minor(status.st_rdev) == 3;
}

}  // namespace

std::string fileTypeWords(mode_t mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISDIR(mode)) return "a folder";
  return "not a plain file";
}

std::string notPlainFileProblem(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return "";
  return "is " + fileTypeWords(status.st_mode) + ", not a file";
}

std::string notDeviceProblem(const std::string& path) {
  struct stat status {};
  // A plain file opens at once; the backend then finds it answers no device call.
  if (::stat(path.c_str(), &status) != 0 || S_ISCHR(status.st_mode) || S_ISREG(status.st_mode)) return "";
  return "is " + fileTypeWords(status.st_mode) + ", not a device";
}

PlainFile PlainFile::open(const std::string& path, int64_t largest) {
  PlainFile file;
  auto refuse = [&](mode_t mode) {
    file.problem_ = "is " + fileTypeWords(mode) + ", not a file";
    return std::move(file);
  };
  // A socket cannot be opened at all (ENXIO); what it is shows beforehand.
  struct stat named {};
  if (::stat(path.c_str(), &named) == 0 && S_ISSOCK(named.st_mode)) return refuse(named.st_mode);
  // O_NONBLOCK: a FIFO opens at once, writer or none; O_NOCTTY: a terminal
  // named here never becomes the program's controlling terminal.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    file.openError_ = errno;
    file.problem_ = std::string("cannot be opened (") + std::strerror(errno) + ")";
    return file;
  }
  // What was opened, not what the path named a moment before.
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    file.openError_ = errno;
    file.problem_ = std::string("cannot be looked at (") + std::strerror(errno) + ")";
    ::close(fd);
    return file;
  }
  if (!S_ISREG(status.st_mode) && !isNullDevice(status)) {
    ::close(fd);
    return refuse(status.st_mode);
  }
  file.size_ = S_ISREG(status.st_mode) ? static_cast<int64_t>(status.st_size) : 0;
  if (largest > 0 && file.size_ > largest) {
    ::close(fd);
    file.problem_ = "is " + std::to_string(file.size_) + " bytes long, more than " + std::to_string(largest);
    return file;
  }
  // A plain file never waits anyway; its reads are made the ordinary way.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.fd_ = fd;
  return file;
}

PlainFile::~PlainFile() {
  if (fd_ >= 0) ::close(fd_);
}

PlainFile::PlainFile(PlainFile&& other) noexcept { *this = std::move(other); }

PlainFile& PlainFile::operator=(PlainFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    problem_ = std::move(other.problem_);
    openError_ = other.openError_;
  }
  return *this;
}

int PlainFile::release() { return std::exchange(fd_, -1); }

bool PlainFile::read(std::string& bytes, size_t most) {
  bytes.clear();
  if (fd_ < 0) return false;
  char buffer[1 << 14];
  while (bytes.size() < most) {
    size_t want = std::min(sizeof buffer, most - bytes.size());
    ssize_t got = ::read(fd_, buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

}  // namespace tavrin
