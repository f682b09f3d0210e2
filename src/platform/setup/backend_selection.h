#pragma once
// Chooses the port and tone backends and the receive source from the
// environment (TAVRIN_PORT, TAVRIN_TONE, TAVRIN_RX).  A device that cannot be used falls back to the
// simulated port or to silence, with a message for the operator.

#include <memory>
#include <string>
#include <vector>

#include "platform/audio_in/audio_receive.h"
#include "platform/time/clock.h"
#include "platform/ports/devices.h"

namespace tavrin {

struct BackendChoice {
  std::unique_ptr<PortBackend> port;
  std::unique_ptr<ToneBackend> tone;
  // TAVRIN_RX named a sound file or the sound card's input: the samples a
  // tone detector turns into the receive line (null otherwise).
  std::unique_ptr<AudioSource> audio;
  std::vector<std::string> messages;  // shown before the first screen
};

BackendChoice chooseBackends(Clock& clock);
// The environment settings, for --help.
std::string environmentHelp();

}  // namespace tavrin
