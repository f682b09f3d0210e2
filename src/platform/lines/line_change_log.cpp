#include "platform/lines/line_change_log.h"

#include <algorithm>

namespace tavrin {

// Each change has a moment of its own, later than every moment a query has
// already been told is complete: a change found within the same microsecond
// as the last sample is placed one microsecond later.
void LineChangeLog::record(int64_t now, int reading) {
  if (changes_.empty()) {
    changes_.push_back({now, reading});
    knownUntil_ = now;
    return;
  }
  if (changes_.back().reading != reading) {
    if (now <= knownUntil_) now = knownUntil_ + 1;
    changes_.push_back({now, reading});
  }
  if (now > knownUntil_) knownUntil_ = now;
}

std::optional<LineChange> LineChangeLog::changeAfter(int64_t afterMicros, int64_t& knownUntilMicros) {
  std::lock_guard<std::mutex> lock(mutex_);
  knownUntilMicros = knownUntil_;
  auto later = std::upper_bound(changes_.begin(), changes_.end(), afterMicros,
                                [](int64_t t, const LineChange& c) { return t < c.micros; });
  if (later == changes_.end()) return std::nullopt;
  return *later;
}

size_t LineChangeLog::changeCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return changes_.size();
}

}  // namespace tavrin
