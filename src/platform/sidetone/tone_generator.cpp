#include "platform/sidetone/tone_generator.h"

#include <cmath>
#include <numbers>

namespace tavrin {

static_assert(std::atomic<int>::is_always_lock_free, "the sidetone switch must be lock-free");

ToneGenerator::ToneGenerator(double sampleRate)
    : sampleRate_(sampleRate), rampFrames_(static_cast<int>(std::lround(sampleRate * kRampSeconds))) {
  if (rampFrames_ < 1) rampFrames_ = 1;
}

void ToneGenerator::start(int hz) { requestedHz_.store(hz > 0 ? hz : 0, std::memory_order_relaxed); }

void ToneGenerator::stop() { requestedHz_.store(0, std::memory_order_relaxed); }

double ToneGenerator::envelope() const {
  return 0.5 - 0.5 * std::cos(std::numbers::pi * rampPosition_ / rampFrames_);
}

void ToneGenerator::render(float* out, size_t frames) noexcept {
  int hz = requestedHz_.load(std::memory_order_relaxed);
  // A new pitch takes over at once; the phase runs on, so there is no step.
  if (hz > 0) cycleStep_ = hz / sampleRate_;
  for (size_t i = 0; i < frames; ++i) {
    // The envelope moves one frame at a time towards full or silent, so a
    // tone switched off while rising falls back from where it is.
    if (hz > 0) {
      if (rampPosition_ < rampFrames_) ++rampPosition_;
    } else if (rampPosition_ > 0) {
      --rampPosition_;
    }
    if (rampPosition_ == 0) {
      out[i] = 0.0f;
      continue;
    }
    out[i] = static_cast<float>(kAmplitude * envelope() * std::sin(2.0 * std::numbers::pi * phase_));
    phase_ += cycleStep_;
    if (phase_ >= 1.0) phase_ -= 1.0;
  }
}

}  // namespace tavrin
