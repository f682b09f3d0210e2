#include "log/leftovers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "log/companion_file.h"
#include "log/record_writer.h"
#include "platform/files/file_calls.h"

namespace tavrin {

namespace {

// A file that replaceFile made: a plain file of this user.
bool isOwnTemporary(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return false;
  return S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
}

}  // namespace

std::vector<std::string> leftoverNames() {
  std::vector<std::string> names;
  for (const char* file : {"log.dat", "temp.dat", "temp.dat.moving", kLogCompanionName, kPendingCompanionName,
                           "log.adi", "cw.dat"})
    names.push_back(std::string(file) + ".new");
  return names;
}

int removeLeftovers(const std::filesystem::path& folder, FileCalls& files) {
  std::vector<std::filesystem::path> found;
  for (const std::string& name : leftoverNames())
    if (isOwnTemporary(folder / name)) found.push_back(folder / name);
  if (found.empty()) return 0;
  // One try, no wait: a writer holding the lock may be about to rename one.
  FileLock lock(files, folder / "log.dat", FileLock::Kind::EXCLUSIVE, 1);
  if (lock.error() && lock.error() != ENOENT) return 0;
  int removed = 0;
  for (const std::filesystem::path& path : found)
    if (removeFile(files, path) == 0) ++removed;
  return removed;
}

}  // namespace tavrin
