/*
 * Turns a kind of path into a real one: devices are named as they stand, and the other kinds are
 * made inside the given folder. hostileCases lists the kinds for a table of tests, and
 * makeHostilePath makes one of them. What it makes goes away with the TempFolder, so that object
 * must outlive the path's use.
 */
#include "support/hostile_paths.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace tavrin::testing {

std::vector<HostileCase> hostileCases() {
  return {{Hostile::FIFO, "fifo"},     {Hostile::SOCKET, "socket"}, {Hostile::DEV_ZERO, "devZero"},
          {Hostile::DEV_NULL, "devNull"}, {Hostile::FOLDER, "folder"}, {Hostile::EMPTY, "empty"},
          {Hostile::SPARSE, "sparse"}};
}

std::filesystem::path makeHostilePath(Hostile kind, const TempFolder& folder, const std::string& name) {
  std::filesystem::path path = folder.path() / name;
  switch (kind) {
    case Hostile::FIFO:
      if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
      return path;
    case Hostile::SOCKET: {
      // The socket's name stays in the folder after the socket is closed.
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (fd < 0 || path.string().size() >= sizeof address.sun_path) throw std::runtime_error("no socket");
      // The length check leaves room for the ending NUL: with a 108-byte sun_path, 107 bytes fit
      // and 108 are refused.
      std::strcpy(address.sun_path, path.c_str());
      int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      ::close(fd);
      if (bound != 0) throw std::runtime_error("bind failed");
      return path;
    }
    case Hostile::DEV_ZERO:
      return "/dev/zero";
    case Hostile::DEV_NULL:
      return "/dev/null";
    case Hostile::FOLDER:
      std::filesystem::create_directory(path);
      return path;
    case Hostile::EMPTY:
      folder.write(name, "");
      return path;
    case Hostile::SPARSE: {
      // O_TRUNC drops earlier content, so the whole length ftruncate adds is a hole.
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || ::ftruncate(fd, kSparseBytes) != 0) throw std::runtime_error("no sparse file");
      ::close(fd);
      return path;
    }
  }
  return path;
}

}  // namespace tavrin::testing
