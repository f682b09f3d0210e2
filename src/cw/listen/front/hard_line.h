#pragma once
// The hard line: a channel's envelope turned into mark and space.  A
// comparator with hysteresis about a threshold set from the mark and noise
// levels, and a glitch filter that lets the line follow the comparator only
// once it has held for about a third of a dot (as far as the line's lag
// behind the audio allows).  Times are counts of the channel's samples.

#include <cstdint>

namespace tavrin {

// What one sample did to the line.
struct LineStep {
  bool changed = false;
  int level = 0;           // the line's level from now on
  int64_t runLength = 0;   // how long the line held its old level, in samples
  int64_t since = 0;       // the sample the new level starts at, counted from 0
  int64_t stamp = 0;       // the stamp the change is told with
};

class HardLine {
 public:
  explicit HardLine(double sampleRate) : rate_(sampleRate) {}

  // The comparator's say on one envelope sample, with the mark's amplitude
  // and the floor (mean envelope and power) it stands on.  While `open` is
  // false (no tone to listen to) it says space.
  void compare(double envelope, double amplitude, double noisePower, double noise, bool open);
  // The glitch filter on sample `count` (counted from 1), with the matched
  // filter's length and the dot it is matched to; a change is stamped at
  // `stamp` or just after the last one.
  LineStep settle(double dotSamples, int filterLength, int64_t count, int64_t stamp);

  int comparator() const { return comparator_; }
  int level() const { return line_; }
  int64_t lastChangeStamp() const { return lastChangeStamp_; }

  // How long the comparator must hold before the line follows it.
  int holdSamples(double dotSamples, int filterLength) const;
  // How much later the hysteresis makes the comparator rise (and earlier fall).
  static int hysteresisDelay(int filterLength);

 private:
  double rate_;
  int comparator_ = 0;
  int line_ = 0;
  int64_t pendingSince_ = 0;     // samples the comparator has disagreed with the line
  int64_t lineSince_ = 0;        // sample of the line's last change
  int64_t lastChangeStamp_ = 0;  // the stamp on the line's last change
};

}  // namespace tavrin
