/*
 * Replaces a file by way of a complete new one, built from a descriptor that closes itself, a loop
 * over short writes and a held-back signal. FileCalls returns errors as negative numbers, and the
 * functions here turn them positive, with 0 for success.
 */
#include "platform/files/file_writing.h"

#include <fcntl.h>
#include <pthread.h>

#include <cerrno>

#include "platform/files/file_calls.h"

namespace tavrin {

int OpenFile::close() {
  if (fd_ < 0) return 0;
  int result = files_.close(fd_);
  // Forgotten even when the close failed: the number may soon belong to another file, which the
  // destructor would then close.
  fd_ = -1;
  return result < 0 ? -result : 0;
}

FileSizeSignalHeld::FileSizeSignalHeld() {
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGXFSZ);
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

// A signal that came in meanwhile is delivered here, unless the caller was already blocking it.
FileSizeSignalHeld::~FileSizeSignalHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

int writeAll(FileCalls& files, int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // If 4 of 10 bytes are taken, the next call offers 6 from offset 4.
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

int replaceFile(FileCalls& files, const std::filesystem::path& path, std::string_view bytes) {
  // Declared first so that it is destroyed last, after the unlink below.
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
    // Closing can report a late write error, so it comes before the rename; an earlier error is
    // kept.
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

}  // namespace tavrin
