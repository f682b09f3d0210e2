#include "platform/time/spin_margin.h"

#include <algorithm>

namespace tavrin {

namespace {
// The lateness the margin must cover: all but the latest 2 % of recent wakes
// (the 3rd latest of 128), a quarter again on top, and a little for the
// clock reading and the write that follow the wake.
constexpr int kCoveredPerMille = 980;
constexpr int64_t kRoomQuarters = 5;  // x 5/4
constexpr int64_t kExtraMicros = 10;
}  // namespace

void SpinMargin::adapt(int64_t startMicros) {
  adapting_ = true;
  start_ = std::clamp(startMicros, kMinMicros, kMaxMicros);
  count_ = 0;
  next_ = 0;
  current_ = start_;
}

void SpinMargin::fix(int64_t micros) {
  adapting_ = false;
  current_ = start_ = std::max<int64_t>(micros, 0);
}

void SpinMargin::recordLateness(int64_t micros) {
  if (!adapting_) return;
  recent_[static_cast<size_t>(next_)] = std::max<int64_t>(micros, 0);
  next_ = (next_ + 1) % kWindow;
  if (count_ < kWindow) ++count_;
  if (count_ >= kWarmUp) recompute();
}

void SpinMargin::recompute() {
  std::array<int64_t, kWindow> sorted;
  std::copy_n(recent_.begin(), count_, sorted.begin());
  int index = (count_ * kCoveredPerMille + 999) / 1000 - 1;
  index = std::clamp(index, 0, count_ - 1);
  std::nth_element(sorted.begin(), sorted.begin() + index, sorted.begin() + count_);
  int64_t covered = sorted[static_cast<size_t>(index)];
  current_ = std::clamp(covered * kRoomQuarters / 4 + kExtraMicros, kMinMicros, kMaxMicros);
}

}  // namespace tavrin
