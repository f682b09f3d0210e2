#pragma once
// The receiver's passes over the line: the clock that the classic decoder
// and the pass-by-pass receiver count time in.

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/ports/simulated_port.h"

namespace tavrin {

// One polling pass of the receiver lasts this long: pass k of a reception
// reads the line k * 2.4 microseconds after its start (rounded to whole
// microseconds), so a count of passes measures time.
constexpr int64_t receivePassStartMicros(int64_t pass) { return (pass * 12 + 2) / 5; }

// A line held at each level for an exact number of receiver passes, the first
// starting at the reception's first pass.
std::vector<LineSegment> segmentsOfPasses(const std::vector<std::pair<int, int64_t>>& levelAndPasses);

}  // namespace tavrin
