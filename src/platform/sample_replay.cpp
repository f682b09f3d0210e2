/*
 * Hands out a stored recording in step with the clock: a call appends what has come due since the
 * last one and returns the time of the newest sample delivered so far.
 */
#include "platform/sample_replay.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

SampleReplay::SampleReplay(Clock& clock, std::vector<float> samples, double sampleRate, std::string description)
    : clock_(clock), samples_(std::move(samples)), rate_(sampleRate), description_(std::move(description)) {}

int64_t SampleReplay::takeSamples(std::vector<float>& out, int64_t untilMicros) {
  if (startMicros_ < 0) startMicros_ = clock_.monotonicMicros();
  const double elapsed = static_cast<double>(untilMicros - startMicros_) * 1e-6;
  // Sample k is due k sample periods after the start.
  size_t due = elapsed < 0 ? 0 : static_cast<size_t>(std::floor(elapsed * rate_)) + 1;
  // At 8000 Hz, 1100 microseconds in: floor(8.8) + 1 = 9 samples, the first being due at once.
  due = std::min(due, samples_.size());
  if (due > delivered_) {
    out.insert(out.end(), samples_.begin() + static_cast<std::ptrdiff_t>(delivered_),
               samples_.begin() + static_cast<std::ptrdiff_t>(due));
    delivered_ = due;
  }
  // Nothing delivered yet: delivered_ - 1 is unsigned and would wrap round.
  if (delivered_ == 0) return startMicros_;
  return startMicros_ + static_cast<int64_t>(std::llround((delivered_ - 1) * 1e6 / rate_));
}

}  // namespace tavrin
