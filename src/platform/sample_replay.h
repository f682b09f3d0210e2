#pragma once
// Samples held in memory (a sound file read whole) played on the clock: from
// the first time they are asked for, each arrives when its time has come, in
// real time on the machine's clock and in virtual time on the simulated one.
// Played once; after the last sample nothing more arrives.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio_receive.h"
#include "platform/clock.h"

namespace tavrin {

class SampleReplay : public AudioSource {
 public:
  SampleReplay(Clock& clock, std::vector<float> samples, double sampleRate, std::string description);

  double sampleRate() const override { return rate_; }
  int64_t takeSamples(std::vector<float>& out, int64_t untilMicros) override;
  bool playsAhead() const override { return true; }
  std::string describe() const override { return description_; }
  size_t delivered() const { return delivered_; }
  size_t size() const { return samples_.size(); }

 private:
  Clock& clock_;
  std::vector<float> samples_;
  double rate_;
  std::string description_;
  int64_t startMicros_ = -1;
  size_t delivered_ = 0;
};

}  // namespace tavrin
