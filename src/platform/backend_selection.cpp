#include "platform/backend_selection.h"

#include <cstdlib>

#include "platform/silent_tone.h"
#include "platform/simulated_port.h"

namespace tavrin {

BackendChoice chooseBackends(Clock& clock) {
  BackendChoice choice;
  auto port = std::make_unique<SimulatedPort>(clock);
  if (const char* rx = std::getenv("TAVRIN_RX"); rx && *rx) {
    std::vector<LineSegment> segments;
    std::string error;
    if (SimulatedPort::loadReceiveFile(rx, segments, error)) port->setReceiveScript(std::move(segments));
    else choice.messages.push_back(error);
  }
  choice.port = std::move(port);
  choice.tone = std::make_unique<SilentTone>();
  return choice;
}

std::string environmentHelp() {
  return "  TAVRIN_PORT        keying port: sim (default)\n"
         "  TAVRIN_TONE        sidetone: none\n"
         "  TAVRIN_PORT_TRACE  file that receives one line per port write\n"
         "  TAVRIN_RX          timing file (\"<level> <milliseconds>\" lines) for the receive line\n";
}

}  // namespace tavrin
