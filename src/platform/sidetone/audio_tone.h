#pragma once
// The sidetone on the sound card through PortAudio: the generator's samples
// pulled by the audio callback, with an output latency asked for explicitly
// so the tone follows the key within about 15 ms.

#include <memory>
#include <string>

#include "platform/ports/devices.h"
#include "platform/sidetone/tone_generator.h"

namespace tavrin {

class AudioTone : public ToneBackend {
 public:
  static constexpr double kLatencySeconds = 0.015;

  // Null with the reason when no sound output can be opened.
  static std::unique_ptr<AudioTone> open(std::string& reason);
  ~AudioTone() override;

  void start(int hz) override { generator_->start(hz); }
  void stop() override { generator_->stop(); }
  std::string describe() const override { return description_; }

 private:
  AudioTone() = default;

  std::unique_ptr<ToneGenerator> generator_;
  void* stream_ = nullptr;  // PaStream
  std::string description_;
};

}  // namespace tavrin
