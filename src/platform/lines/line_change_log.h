#pragma once
// The changes of a live receive line, kept for the receiver: samples taken
// by a watcher (a polling thread, or a thread woken by the driver) go in,
// the receiver's queries come out.  A sample's time is taken under the same
// lock as the reading is stored, so a change that a query has not seen is
// always later than what that query was told is complete.

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/time/clock.h"
#include "platform/lines/receive_line.h"

namespace tavrin {

class LineChangeLog {
 public:
  explicit LineChangeLog(Clock& clock) : clock_(clock) {}

  // Take the time and a reading (read() is called under the lock, so that
  // no other sample comes between the two); a reading that differs from the
  // last one is a change at that time.  The first sample is the opening.
  template <class Read>
  void sample(Read&& read) {
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t now = clock_.monotonicMicros();
    record(now, read());
  }

  // LineChanges::changeAfter over what the samples have found.
  std::optional<LineChange> changeAfter(int64_t afterMicros, int64_t& knownUntilMicros);
  size_t changeCount();

 private:
  void record(int64_t now, int reading);

  Clock& clock_;
  std::mutex mutex_;
  std::vector<LineChange> changes_;
  int64_t knownUntil_ = LineChanges::kBeforeAnyChange;
};

}  // namespace tavrin
