#pragma once
// The speed a channel's matched filter is matched to: the dot length, in the
// channel's samples, from the periods of the line's marks' starts (which the
// weighting does not change) and the marks' own lengths, within 5 to 60 WPM.
// A second look through a filter half as long tells a sender much faster
// than the filter, whose gaps the line fills in so that its marks never
// tell that speed.

#include <cstdint>

#include "cw/listen/front/speed_estimate.h"

namespace tavrin {

class MatchedSpeed {
 public:
  MatchedSpeed(double sampleRate, float startWpm);

  double dotSamples() const { return dotSamples_; }
  float wpm() const;

  // The line started a mark at sample `since`.
  void markStarted(int64_t since) { periods_.addMarkStart(static_cast<double>(since)); }
  // The line ended a mark `length` samples long; true when the dot moved
  // (the matched filter is then fitted to it).  The levels say how clear
  // the short look's marks stand.
  bool markEnded(int64_t length, int filterLength, double noisePower, double markPower);
  // The short look's envelope for one sample (the mean of the last
  // shortLength(filterLength) samples), with the mark's amplitude and the
  // floor's power through the full filter.
  void lookShort(double envelope, double amplitude, double noisePower, int filterLength, bool open, int64_t count);
  static int shortLength(int filterLength);

 private:
  double shortLookClearness(int filterLength, double noisePower, double markPower) const;

  double rate_;
  double dotSamples_;   // samples per dot
  DotEstimate marks_{1};
  MarkPeriods periods_;  // of the line's marks
  int shortLevel_ = 0;
  int64_t shortPending_ = 0;
  MarkPeriods shortPeriods_;
};

}  // namespace tavrin
