#pragma once
// A recording played on the clock: from the first time its samples are
// asked for, each arrives when its time has come, in real time on the
// machine's clock and in virtual time on the simulated one.  Played once;
// after the last sample nothing more arrives.  Being a recording, its
// samples can also be had before their time.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio_in/audio_receive.h"
#include "platform/time/clock.h"

namespace tavrin {

class Recording : public AudioSource {
 public:
  double sampleRate() const override { return rate_; }
  int64_t takeSamples(std::vector<float>& out, int64_t untilMicros) final;
  bool playsAhead() const final { return true; }
  std::string describe() const override { return description_; }
  size_t delivered() const { return delivered_; }
  size_t size() const { return length_; }

 protected:
  Recording(Clock& clock, double sampleRate, size_t length, std::string description);
  // Appends `count` samples from sample `from` on; how many it could.
  virtual size_t read(std::vector<float>& out, size_t from, size_t count) = 0;

 private:
  Clock& clock_;
  double rate_;
  size_t length_;
  std::string description_;
  int64_t startMicros_ = -1;
  size_t delivered_ = 0;
};

// Samples held in memory.
class SampleReplay : public Recording {
 public:
  SampleReplay(Clock& clock, std::vector<float> samples, double sampleRate, std::string description);

 protected:
  size_t read(std::vector<float>& out, size_t from, size_t count) override;

 private:
  std::vector<float> samples_;
};

}  // namespace tavrin
