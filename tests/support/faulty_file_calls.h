#pragma once
// File calls with faults put under them: the machine's own calls until the
// chosen call or byte, then a full disk, a failing flush, a short write, or
// a crash (the program stops at that call and nothing after it happens).

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/file_calls.h"

namespace tavrin::testing {

class FaultyFileCalls : public FileCalls {
 public:
  // The program stops here: thrown in place of the call it would have made.
  struct Crash {};

  enum class Call { ANY, WRITE, SYNC, TRUNCATE, RENAME, UNLINK, SYNC_FOLDER, OPEN_FOR_WRITING };

  // Bytes written from now on stop after `bytes` more: the write that reaches
  // the limit is cut short there, every later one fails with `error`.
  void failWritesAfter(int64_t bytes, int error = ENOSPC);
  // The write that runs across the byte `bytes` bytes from now on is cut
  // short there (one that starts or ends there is not); later writes are whole.
  void shortWriteAt(int64_t bytes);
  // The `nth` call (from 1) of this kind from now on fails with `error` and does nothing.
  void failCall(Call kind, int nth, int error);
  // The `nth` call (from 1) that changes a file from now on throws Crash instead.
  void crashAt(int nth);
  // Runs `action` just before the `nth` lock (from 1) is tried from now on,
  // as another program would act in that instant.
  void beforeLock(int nth, std::function<void()> action);
  // Runs `action` at each pause for a busy lock with the count of pauses so
  // far; the pause itself takes no time.
  void onLockWait(std::function<void(int)> action);
  int lockWaits() const { return lockWaits_; }
  // How many calls that change a file were made (written, flushed, cut,
  // renamed, removed, opened for writing).
  int changingCalls() const { return changingCalls_; }
  // The calls made, one word each ("write", "sync", ...).
  const std::vector<std::string>& trail() const { return trail_; }

  int open(const char* path, int flags, int mode) override;
  long write(int fd, const void* data, size_t size) override;
  long readAt(int fd, void* data, size_t size, int64_t offset) override;
  int64_t size(int fd) override;
  int truncate(int fd, int64_t size) override;
  int sync(int fd) override;
  int close(int fd) override;
  int rename(const char* from, const char* to) override;
  int unlink(const char* path) override;
  int syncFolder(const char* path) override;
  int tryLock(int fd, bool exclusive) override;
  void waitForLock() override;
  int isStillAt(int fd, const char* path) override;

 private:
  // Counts a changing call; throws at the crash point; the error to give, or 0.
  int changing(Call kind, const char* word);

  FileCalls& real_ = realFileCalls();
  int64_t bytesLeft_ = -1;  // -1: no limit
  int fullError_ = 0;
  int64_t shortAt_ = -1;
  Call failKind_ = Call::WRITE;
  int failCountdown_ = 0;
  int failError_ = 0;
  int crashCountdown_ = 0;
  int changingCalls_ = 0;
  std::vector<std::string> trail_;
  int lockCountdown_ = 0;
  std::function<void()> beforeLock_;
  std::function<void(int)> onLockWait_;
  int lockWaits_ = 0;
};

}  // namespace tavrin::testing
