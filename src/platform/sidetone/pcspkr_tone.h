#pragma once
// The sidetone on the PC speaker, through the Linux input device of the
// pcspkr driver (a square wave: no shaping of its edges is possible).

#include <memory>
#include <string>

#include "platform/ports/devices.h"
#include "platform/files/system_calls.h"

namespace tavrin {

class PcSpeakerTone : public ToneBackend {
 public:
  static constexpr const char* kDefaultDevice = "/dev/input/by-path/platform-pcspkr-event-spkr";

  // Null with a message naming the device, the cause and the fix.
  static std::unique_ptr<PcSpeakerTone> open(SystemCalls& calls, const std::string& path, std::string& message);
  ~PcSpeakerTone() override;

  void start(int hz) override { sound(hz); }
  void stop() override { sound(0); }
  // The speaker keeps its last tone after the program is gone: one write silences it.
  void emergencyStop() noexcept override { sound(0); }
  std::string describe() const override { return "PC speaker (" + path_ + ")"; }

 private:
  PcSpeakerTone(SystemCalls& calls, std::string path, int fd) : calls_(calls), path_(std::move(path)), fd_(fd) {}
  void sound(int hz);

  SystemCalls& calls_;
  std::string path_;
  int fd_;
  bool lost_ = false;
};

}  // namespace tavrin
