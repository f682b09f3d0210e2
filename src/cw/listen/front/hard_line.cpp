#include "cw/listen/front/hard_line.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

constexpr double kHysteresis = 0.05;       // of the amplitude, each way
constexpr double kFalseMarkRatio = 2.2;    // the threshold never drops below this x the floor
constexpr double kLatencySeconds = 0.041;  // the line's lag behind the audio, less a margin for edges and noise
constexpr double kHoldDots = 0.3;          // the glitch filter's hold, as far as the lag allows

}  // namespace

int HardLine::hysteresisDelay(int filterLength) { return static_cast<int>(std::lround(2 * kHysteresis * filterLength)); }

int HardLine::holdSamples(double dotSamples, int filterLength) const {
  // As long as the lag behind the audio allows: the decimator's delay, half
  // the box filter and the hysteresis come first.
  double budget = kLatencySeconds * rate_ - 3 - filterLength / 2.0 - hysteresisDelay(filterLength);
  double hold = std::min(kHoldDots * dotSamples, budget);
  return std::max(2, static_cast<int>(std::lround(hold)));
}

// The threshold is where the envelope of a half-risen tone in this noise
// would lie, so that a mark crosses it at the middle of its edges and keeps
// its length.  Only the envelope decides: the carrier's phase may jump at
// any moment.
void HardLine::compare(double envelope, double amplitude, double noisePower, double noise, bool open) {
  const double threshold = std::max(std::sqrt(amplitude * amplitude / 4 + noisePower), kFalseMarkRatio * noise);
  const double upper = threshold + kHysteresis * amplitude;
  const double lower = threshold - kHysteresis * amplitude;
  if (!open) comparator_ = 0;
  else if (comparator_ == 0 && envelope > upper) comparator_ = 1;
  else if (comparator_ == 1 && envelope < lower) comparator_ = 0;
}

LineStep HardLine::settle(double dotSamples, int filterLength, int64_t count, int64_t stamp) {
  LineStep step;
  if (comparator_ == line_) {
    pendingSince_ = 0;
    return step;
  }
  // The hysteresis rises late and falls early by the same time; a fall
  // waits that much longer.
  int hold = holdSamples(dotSamples, filterLength) + (line_ == 1 ? hysteresisDelay(filterLength) : 0);
  if (++pendingSince_ < hold) return step;
  step.changed = true;
  step.runLength = count - pendingSince_ - lineSince_;
  line_ = comparator_;
  lineSince_ = count - pendingSince_;
  pendingSince_ = 0;
  lastChangeStamp_ = std::max(lastChangeStamp_ + 1, stamp);
  step.level = line_;
  step.since = lineSince_;
  step.stamp = lastChangeStamp_;
  return step;
}

}  // namespace tavrin
