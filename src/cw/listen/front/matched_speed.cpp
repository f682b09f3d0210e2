#include "cw/listen/front/matched_speed.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

constexpr double kHysteresis = 0.05;         // of the amplitude, each way
constexpr double kMuchFaster = 0.6;          // a short look's unit this far under the filter's dot is taken
constexpr double kClearShortLook = 20;       // ... when the marks stand this far over its noise (13 dB)
constexpr double kShortLookFit = 0.8;        // ... and its periods fit the unit this well
constexpr double kShortLookFitMargin = 0.05; // ... and this much better than the line's fit
// ... or, standing only this far over its noise (6 dB), fit it this well:
// noise that breaks marks up tells starts no even unit fits.
constexpr double kFairShortLook = 4;
constexpr double kCloseShortLookFit = 0.9;
// The line's periods are believed when they fit their unit this well (in
// noise its marks are broken up or run together, and tell units that fit
// them worse); otherwise its marks' own dot.
constexpr double kTrustedPeriodsFit = 0.7;
constexpr double kLightFistFit = 0.9;        // the line's periods fit this well: its marks' dot is believed
constexpr double kLightestMark = 0.6;        // ... down to this share of the unit

}  // namespace

MatchedSpeed::MatchedSpeed(double sampleRate, float startWpm) : rate_(sampleRate) {
  float wpm = std::clamp(startWpm, 5.0f, 60.0f);
  dotSamples_ = 1.2 / wpm * rate_;
  marks_ = DotEstimate(dotSamples_);
}

float MatchedSpeed::wpm() const { return static_cast<float>(1.2 / (dotSamples_ / rate_)); }

int MatchedSpeed::shortLength(int filterLength) { return std::max(2, filterLength / 2); }

// The unit the periods of the marks' starts tell, once enough are in (the
// marks' own dot until then).  Matched to a heavy fist's long marks the
// filter would fill the short gaps in, lengthen the marks further and grow
// with them.
bool MatchedSpeed::markEnded(int64_t length, int filterLength, double noisePower, double markPower) {
  marks_.addMark(static_cast<double>(length));
  const double lowest = 1.2 / 60 * rate_, highest = 1.2 / 5 * rate_;
  // The short look tells a sender much faster than the filter, when its
  // periods fit that unit well and better than the line's fit theirs (noise
  // that breaks its marks up tells a unit too, but fits it worse): the
  // filter is matched to that speed, and the line's speed is learnt afresh.
  const double fast = shortPeriods_.unit();
  const double clearness = shortLookClearness(filterLength, noisePower, markPower);
  const bool shortLookFits = (clearness >= kClearShortLook && shortPeriods_.fit() >= kShortLookFit) ||
                             (clearness >= kFairShortLook && shortPeriods_.fit() >= kCloseShortLookFit);
  if (fast > 0 && fast < kMuchFaster * dotSamples_ && shortLookFits &&
      shortPeriods_.fit() >= periods_.fit() + kShortLookFitMargin) {
    dotSamples_ = std::clamp(fast, lowest, highest);
    marks_ = DotEstimate(dotSamples_);
    periods_ = MarkPeriods();
    shortPeriods_ = MarkPeriods();
    return true;
  }
  if (marks_.marks() < DotEstimate::kMarksBeforeEstimate) return false;
  const double unit = periods_.fit() >= kTrustedPeriodsFit ? periods_.unit() : 0;
  double dot = unit > 0 ? unit : marks_.dot();
  // A light fist's marks are shorter than the unit: the filter is matched
  // to them, where the line is clean enough for its marks to be believed
  // (its periods fit the unit well; noise breaks marks up and shortens them).
  if (unit > 0 && periods_.fit() >= kLightFistFit) dot = std::min(dot, std::max(marks_.dot(), kLightestMark * unit));
  dotSamples_ = std::clamp(dot, lowest, highest);
  return true;
}

// The mark's amplitude over the noise through the short filter (a power ratio).
double MatchedSpeed::shortLookClearness(int filterLength, double noisePower, double markPower) const {
  const int length = shortLength(filterLength);
  const double noiseThere = noisePower * filterLength / length;
  return noiseThere > 0 ? std::max(markPower - noisePower, 0.0) / noiseThere : 0;
}

// The short filter's own comparator, about the threshold for its noise,
// with a hold of half its length; the starts of its marks tell their periods.
void MatchedSpeed::lookShort(double envelope, double amplitude, double noisePower, int filterLength, bool open,
                             int64_t count) {
  const int length = shortLength(filterLength);
  const double threshold = std::sqrt(amplitude * amplitude / 4 + noisePower * filterLength / length);
  int level = shortLevel_;
  if (!open) level = 0;
  else if (envelope > threshold + kHysteresis * amplitude) level = 1;
  else if (envelope < threshold - kHysteresis * amplitude) level = 0;
  if (level == shortLevel_) {
    shortPending_ = 0;
    return;
  }
  if (++shortPending_ < std::max(1, length / 2)) return;
  shortLevel_ = level;
  if (level == 1) shortPeriods_.addMarkStart(static_cast<double>(count - shortPending_));
  shortPending_ = 0;
}

}  // namespace tavrin
