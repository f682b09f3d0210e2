#pragma once
// The tone backend for a station without a sound device (TAVRIN_TONE=none).

#include "platform/ports/devices.h"

namespace tavrin {

class SilentTone : public ToneBackend {
 public:
  void start(int) override {}
  void stop() override {}
  std::string describe() const override { return "none"; }
};

}  // namespace tavrin
