#pragma once
// The sidetone as samples: a continuous-phase sine at the requested pitch
// whose level rises and falls along a raised cosine of about 5 ms, so the
// tone never clicks, whatever the phase at which it is switched.  The keying
// side switches it (start/stop: one atomic store, never a wait); the sound
// output pulls the samples (render: never waits on the keying).  Without a
// sound card, a test renders into a buffer.

#include <atomic>
#include <cstddef>
#include <string>

#include "platform/ports/devices.h"

namespace tavrin {

class ToneGenerator : public ToneBackend {
 public:
  static constexpr double kRampSeconds = 0.005;
  static constexpr float kAmplitude = 0.5f;

  explicit ToneGenerator(double sampleRate);

  // Keying side.
  void start(int hz) override;
  void stop() override;
  std::string describe() const override { return "generated"; }

  // Sound side: `frames` mono samples in -kAmplitude..kAmplitude.
  void render(float* out, size_t frames) noexcept;

  double sampleRate() const { return sampleRate_; }
  int rampFrames() const { return rampFrames_; }
  // The level of the envelope now, 0 (silent) to 1 (full); sound side only.
  double envelope() const;

 private:
  double sampleRate_;
  int rampFrames_;
  std::atomic<int> requestedHz_{0};  // 0: off
  // Sound side only.
  double phase_ = 0.0;      // in cycles, 0..1
  double cycleStep_ = 0.0;  // cycles per sample
  int rampPosition_ = 0;    // 0..rampFrames_
};

}  // namespace tavrin
