#pragma once
// The sound card's input through PortAudio: the radio's audio output
// connected to the line or microphone input.  The audio callback only copies
// the first channel into a lock-free ring; the receive loop takes the samples
// from there, so neither the keying nor the sidetone ever waits on it.

#include <memory>
#include <string>
#include <vector>

#include "platform/audio_in/audio_receive.h"
#include "platform/time/clock.h"
#include "platform/audio_in/sample_ring.h"

namespace tavrin {

// A capture device as PortAudio numbers and names it.
struct CaptureDevice {
  int number;
  std::string name;
  std::string hostApi;  // "ALSA", "JACK Audio Connection Kit", ...
  int channels;
  double sampleRate;    // its default rate
};

// The devices that can capture, in PortAudio's order; false with the reason
// when PortAudio cannot start.
bool listCaptureDevices(std::vector<CaptureDevice>& devices, std::string& reason);

class AudioCapture : public AudioSource {
 public:
  // `device` is empty for the default input, a number for that PortAudio
  // device, or a device's name: the one of exactly that name (any case) if
  // there is one, otherwise the first whose name contains it.  A sound
  // server is reached the same way: "pulse" (the ALSA plugin that PulseAudio
  // and PipeWire provide) captures the server's default source.  Null with
  // the reason on failure.  With `channelsWanted` 2 each frame delivers its
  // first two channels interleaved (I and Q) when the device has two.
  static std::unique_ptr<AudioCapture> open(Clock& clock, const std::string& device, std::string& reason,
                                            int channelsWanted = 1);
  int channelsDelivered() const { return kept_; }
  ~AudioCapture() override;

  double sampleRate() const override { return rate_; }
  // The samples in the ring arrived by now; the last is timed now.
  int64_t takeSamples(std::vector<float>& out, int64_t untilMicros) override;
  std::string describe() const override { return description_; }
  // What PortAudio says the input's buffering costs.
  int64_t latencyMicros() const override { return latencyMicros_; }

 private:
  explicit AudioCapture(Clock& clock) : clock_(clock), ring_(1 << 17) {}

  Clock& clock_;
  int64_t lastMicros_ = 0;
  SampleRing ring_;  // about 2.7 s at 48 kHz
  double rate_ = 48000;
  int channels_ = 1;
  int kept_ = 1;
  int64_t latencyMicros_ = 0;
  void* stream_ = nullptr;  // PaStream
  void* target_ = nullptr;  // what the callback writes to
  std::string description_;
};

}  // namespace tavrin
