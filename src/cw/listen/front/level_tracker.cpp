#include "cw/listen/front/level_tracker.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNoiseSeconds = 0.3;        // time constant of the noise floor
constexpr double kReleaseSeconds = 0.7;      // the mark level's fall while the signal fades
constexpr double kMarkPeakWeight = 0.3;      // of each decided mark's peak in the mark level
constexpr double kPeakToLevel = 0.9;         // the peak in noise stands a little above the level
constexpr double kClearPeakRatio = 8;        // ... when it stands clear of the noise (in weak signals it is mostly noise)
constexpr double kFloorOverSpectrum = 1.6;   // the noise floor is never above this x the spectrum's
constexpr double kFloorOverBeside = 1.25;    // ... nor above this x that beside the tone
constexpr double kFalseMarkRatio = 2.2;      // the threshold never drops below this x the floor

}  // namespace

LevelTracker::LevelTracker(double sampleRate)
    : rate_(sampleRate),
      peakDecay_(std::pow(0.5, 10.0 / sampleRate)),
      peakHoldDecay_(std::pow(0.5, 1.0 / sampleRate)) {}  // halves in a second

bool LevelTracker::startFromFloor() {
  if (spectrumFloor_ <= 0) return false;
  noise_ = spectrumFloor_;
  noisePower_ = noise_ * noise_ * 4.0 / kPi;
  mark_ = 4.0 * noise_;
  markPower_ = mark_ * mark_;
  known_ = true;
  return true;
}

void LevelTracker::prime(double peak) {
  if (spectrumFloor_ <= 0 || peak <= 2 * spectrumFloor_) return;  // the levels are learnt as usual
  noise_ = spectrumFloor_;
  noisePower_ = noise_ * noise_ * 4.0 / kPi;
  mark_ = 0.9 * peak;
  markPower_ = mark_ * mark_;
  peakHold_ = peak;
  known_ = true;
  run_ = 0;
}

// The envelope's recent peak, for the level bar: falls by half in about 0.1 s.
void LevelTracker::notePeak(double envelope) { recentPeak_ = std::max(envelope, recentPeak_ * peakDecay_); }

void LevelTracker::watchMark(double envelope) { markPeak_ = std::max(markPeak_, envelope); }

// Each mark's peak moves the mark level at once, a dot's as much as a dash's:
// a fading signal is followed mark by mark.
void LevelTracker::markEnded() {
  if (markPeak_ > kClearPeakRatio * noise_) {
    mark_ += kMarkPeakWeight * (kPeakToLevel * markPeak_ - mark_);
    markPower_ = mark_ * mark_ + noisePower_;
  }
}

// The levels learn from the settled middle of marks and spaces only: a
// sample counts when the comparator held still for a filter length on both
// sides of it, so no edge of a mark leaks into the noise floor.
bool LevelTracker::settled(int comparator, int filterLength) {
  run_ = comparator == runLevel_ ? run_ + 1 : 1;
  runLevel_ = comparator;
  return run_ > 2 * filterLength;
}

void LevelTracker::learn(double settledEnvelope, double dotSamples) {
  const double settledPower = settledEnvelope * settledEnvelope;
  if (runLevel_ == 1) {
    mark_ += (settledEnvelope - mark_) / (1.5 * dotSamples);
    markPower_ += (settledPower - markPower_) / (1.5 * dotSamples);
  } else {
    noise_ += (settledEnvelope - noise_) / (kNoiseSeconds * rate_);
    noisePower_ += (settledPower - noisePower_) / (kNoiseSeconds * rate_);
  }
}

void LevelTracker::hold(double envelope) {
  holdFloor();
  peakHold_ = std::max(envelope, peakHold_ * peakHoldDecay_);
  followFade();
  // A long silence: let the mark level sink, so that a weaker signal is heard.
  if (runLevel_ == 0 && run_ > 2.0 * rate_ && mark_ > 4.0 * noise_) mark_ += (4.0 * noise_ - mark_) / rate_;
}

void LevelTracker::holdFloor() {
  // A lost lock: the signal seems to have sunk into a floor that stands far
  // above what the spectrum shows, so marks were taken for noise; the floor
  // is set right at once.
  if (spectrumFloor_ > 0 && noise_ > kFloorOverSpectrum * spectrumFloor_ && mark_ < 2.5 * noise_) {
    noise_ = spectrumFloor_;
    noisePower_ = noise_ * noise_ * 4.0 / kPi;
  }
  // A fading signal's marks missed in the noise would raise the floor; it
  // stays within what the spectrum beside the tone shows (free of the
  // decisions), so it is held while the signal fades.
  if (besideFloor_ > 0 && noise_ > kFloorOverBeside * besideFloor_) {
    noise_ = kFloorOverBeside * besideFloor_;
    noisePower_ = std::min(noisePower_, noise_ * noise_ * 4.0 / kPi);
  }
}

// A fading signal: the mark level falls slowly towards the envelope's recent
// peaks (and rises at once with the marks above), the floor held.
void LevelTracker::followFade() {
  if (peakHold_ < mark_ && peakHold_ > kFalseMarkRatio * noise_) {
    const double was = mark_;
    mark_ += (peakHold_ - mark_) / (kReleaseSeconds * rate_);
    markPower_ *= (mark_ / was) * (mark_ / was);
  }
}

}  // namespace tavrin
