// The TAVRIN_RX timing-file reader on arbitrary text: whatever it accepts is
// a line of levels 0 and 1 with lengths from 0 to a day, and the line played
// from it on the simulated port reads without trouble.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/setup/sim_platform.h"
#include "platform/ports/simulated_port.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<tavrin::LineSegment> segments;
  std::string error;
  if (!tavrin::SimulatedPort::parseReceiveText(text, "fuzz", segments, error)) {
    if (error.rfind("TAVRIN_RX: fuzz line ", 0) != 0) std::abort();
    return 0;
  }
  constexpr int64_t kLongest = static_cast<int64_t>(tavrin::SimulatedPort::kLongestSegmentMillis) * 1000;
  for (const tavrin::LineSegment& segment : segments)
    if ((segment.level != 0 && segment.level != 1) || segment.durationMicros < 0 || segment.durationMicros > kLongest)
      std::abort();
  // Played on the port: each segment's level in its middle, idle past the end.
  tavrin::SimClock clock;
  tavrin::SimulatedPort port(clock);
  port.setReceiveScript(segments);
  constexpr int kControl = 888 + 2;
  port.readRegister(kControl);  // start-up's own reading
  const int64_t begin = clock.monotonicMicros();
  port.readRegister(kControl);  // the script starts here
  int64_t segmentStart = 0, total = 0;
  for (const tavrin::LineSegment& segment : segments) total += segment.durationMicros;
  for (size_t i = 0; i < segments.size() && i < 64; ++i) {
    if (segments[i].durationMicros > 0) {
      clock.advance(begin + segmentStart + segments[i].durationMicros / 2 - clock.monotonicMicros());
      if (port.readRegister(kControl) != segments[i].level) std::abort();
    }
    segmentStart += segments[i].durationMicros;
  }
  clock.advance(begin + total + 1 - clock.monotonicMicros());
  if (port.readRegister(kControl) != 0) std::abort();
  return 0;
}
