/*
 * Passes file calls through to the real ones, and injects the failures a test has scheduled. Calls
 * that change a file first go through one shared check, which records them and may throw or give
 * an error before the real call is made; reading, sizing and closing skip it. Writes have two
 * further limits, counted in bytes, and lock attempts can trigger a test's own action. Errors are
 * set as positive errno values and returned negated.
 */
#include "support/faulty_file_calls.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace tavrin::testing {

// With 0 bytes the very next write fails.
void FaultyFileCalls::failWritesAfter(int64_t bytes, int error) {
  bytesLeft_ = bytes;
  fullError_ = error;
}

void FaultyFileCalls::shortWriteAt(int64_t bytes) { shortAt_ = bytes; }

void FaultyFileCalls::failCall(Call kind, int nth, int error) {
  failKind_ = kind;
  failCountdown_ = nth;
  failError_ = error;
}

void FaultyFileCalls::crashAt(int nth) { crashCountdown_ = nth; }

void FaultyFileCalls::beforeLock(int nth, std::function<void()> action) {
  lockCountdown_ = nth;
  beforeLock_ = std::move(action);
}

void FaultyFileCalls::onLockWait(std::function<void(int)> action) { onLockWait_ = std::move(action); }

// The call is counted and put on the trail before any fault, so one that crashes or fails appears
// there too.
int FaultyFileCalls::changing(Call kind, const char* word) {
  ++changingCalls_;
  trail_.push_back(word);
  // A countdown that reaches 0 stays there, so each fault strikes once. The crash is tested first
  // and wins when both fall on the same call.
  if (crashCountdown_ > 0 && --crashCountdown_ == 0) throw Crash{};
  // The countdown moves only for a matching kind: failing the 2nd WRITE in write, sync, write
  // strikes the third call.
  if (failCountdown_ > 0 && (failKind_ == Call::ANY || kind == failKind_) && --failCountdown_ == 0) return failError_;
  return 0;
}

int FaultyFileCalls::open(const char* path, int flags, int mode) {
  // Opening for reading changes nothing, so it is neither counted nor made to fail.
  if ((flags & O_ACCMODE) != O_RDONLY) {
    if (int error = changing(Call::OPEN_FOR_WRITING, "open")) return -error;
  }
  return real_.open(path, flags, mode);
}

long FaultyFileCalls::write(int fd, const void* data, size_t size) {
  // A write failed here uses up none of the byte limits below.
  if (int error = changing(Call::WRITE, "write")) return -error;
  size_t allowed = size;
  // With 10 bytes to go, a write of 6 leaves 4, and the next write of 6 is cut to 4 and switches
  // the limit off. A write that ends exactly on the byte brings it to 0, which is off as well.
  if (shortAt_ > 0) {
    if (static_cast<uint64_t>(shortAt_) < size) {
      allowed = static_cast<size_t>(shortAt_);
      shortAt_ = -1;
    } else {
      shortAt_ -= static_cast<int64_t>(size);
    }
  }
  if (bytesLeft_ >= 0) {
    if (bytesLeft_ == 0) return -fullError_;
    // The tighter of the two limits applies.
    allowed = std::min<size_t>(allowed, static_cast<size_t>(bytesLeft_));
  }
  long written = real_.write(fd, data, allowed);
  // Only what the real call wrote is deducted, since it may itself write less than asked.
  if (written > 0 && bytesLeft_ >= 0) bytesLeft_ -= written;
  return written;
}

long FaultyFileCalls::readAt(int fd, void* data, size_t size, int64_t offset) {
  return real_.readAt(fd, data, size, offset);
}

int64_t FaultyFileCalls::size(int fd) { return real_.size(fd); }

int FaultyFileCalls::truncate(int fd, int64_t size) {
  if (int error = changing(Call::TRUNCATE, "truncate")) return -error;
  return real_.truncate(fd, size);
}

int FaultyFileCalls::sync(int fd) {
  if (int error = changing(Call::SYNC, "sync")) return -error;
  return real_.sync(fd);
}

int FaultyFileCalls::close(int fd) { return real_.close(fd); }

int FaultyFileCalls::rename(const char* from, const char* to) {
  if (int error = changing(Call::RENAME, "rename")) return -error;
  return real_.rename(from, to);
}

int FaultyFileCalls::unlink(const char* path) {
  if (int error = changing(Call::UNLINK, "unlink")) return -error;
  return real_.unlink(path);
}

int FaultyFileCalls::syncFolder(const char* path) {
  if (int error = changing(Call::SYNC_FOLDER, "sync folder")) return -error;
  return real_.syncFolder(path);
}

int FaultyFileCalls::tryLock(int fd, bool exclusive) {
  // Each attempt counts, including repeated ones for the same lock.
  if (lockCountdown_ > 0 && --lockCountdown_ == 0 && beforeLock_) beforeLock_();
  return real_.tryLock(fd, exclusive);
}

void FaultyFileCalls::waitForLock() {
  ++lockWaits_;
  if (onLockWait_) onLockWait_(lockWaits_);
}

int FaultyFileCalls::isStillAt(int fd, const char* path) { return real_.isStillAt(fd, path); }

}  // namespace tavrin::testing
