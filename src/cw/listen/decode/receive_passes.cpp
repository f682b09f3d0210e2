/*
 * Converts runs of receiver passes into line segments in microseconds.
 */
#include "cw/listen/decode/receive_passes.h"

namespace tavrin {

std::vector<LineSegment> segmentsOfPasses(const std::vector<std::pair<int, int64_t>>& levelAndPasses) {
  std::vector<LineSegment> segments;
  int64_t pass = 0;
  for (const auto& [level, passes] : levelAndPasses) {
    int64_t next = pass + passes;
    // Subtracting rounded start times keeps rounding from adding up: five single passes last 2, 3,
    // 2, 3, 2, together 12.
    segments.push_back({level, receivePassStartMicros(next) - receivePassStartMicros(pass)});
    pass = next;
  }
  return segments;
}

}  // namespace tavrin
