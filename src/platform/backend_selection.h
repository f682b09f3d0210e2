#pragma once
// Chooses the port and tone backends from the environment (TAVRIN_PORT,
// TAVRIN_TONE, TAVRIN_RX).  A device that cannot be used falls back to the
// simulated port or to silence, with a message for the operator.

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/devices.h"

namespace tavrin {

struct BackendChoice {
  std::unique_ptr<PortBackend> port;
  std::unique_ptr<ToneBackend> tone;
  std::vector<std::string> messages;  // shown before the first screen
};

BackendChoice chooseBackends(Clock& clock);
// The environment settings, for --help.
std::string environmentHelp();

}  // namespace tavrin
