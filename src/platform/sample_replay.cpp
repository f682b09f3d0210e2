#include "platform/sample_replay.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

SampleReplay::SampleReplay(Clock& clock, std::vector<float> samples, double sampleRate, std::string description)
    : clock_(clock), samples_(std::move(samples)), rate_(sampleRate), description_(std::move(description)),
      block_(std::max<size_t>(1, static_cast<size_t>(sampleRate / 1000))) {}

void SampleReplay::takeSamples(std::vector<float>& out) {
  int64_t now = clock_.monotonicMicros();
  if (startMicros_ < 0) startMicros_ = now;
  const double elapsed = static_cast<double>(now - startMicros_) * 1e-6;
  size_t due = static_cast<size_t>(std::floor(elapsed * rate_));
  if (due < samples_.size()) due -= due % block_;
  due = std::min(due, samples_.size());
  if (due <= delivered_) return;
  out.insert(out.end(), samples_.begin() + static_cast<std::ptrdiff_t>(delivered_),
             samples_.begin() + static_cast<std::ptrdiff_t>(due));
  delivered_ = due;
}

}  // namespace tavrin
