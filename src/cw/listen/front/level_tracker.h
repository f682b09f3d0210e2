#pragma once
// A channel's levels: the noise floor and the mark level its line is decided
// against, as mean envelope and mean power.  They learn only from what the
// comparator decided (the floor from the settled middle of spaces, the mark
// level from that of marks and from each mark's peak), are held by what the
// spectrum shows of the noise, follow a fading signal down slowly and sink
// in a long silence so that a weaker signal is heard.  Times are counts of
// the channel's samples.

#include <cstdint>

namespace tavrin {

class LevelTracker {
 public:
  explicit LevelTracker(double sampleRate);

  // The floor the envelope shows over noise alone, as the spectrum tells it
  // (mean envelope at the matched filter's output; 0: not known), and the
  // same from beside the tone only (0: not known).
  void setSpectrumFloor(double floor) { spectrumFloor_ = floor; }
  void setBesideFloor(double beside) { besideFloor_ = beside; }

  bool known() const { return known_; }
  // A new tone: the levels are learnt afresh (or kept, after priming).
  void setKnown(bool known) { known_ = known; }
  // The first levels, from the spectrum's floor: false while it tells none.
  bool startFromFloor();
  // Levels from the loudest envelope of audio just read through the filter:
  // the mark at once, when it stands clear of the spectrum's floor.
  void prime(double peak);

  // Each sample's envelope, for the recent peak (the level bar) and the
  // fade's peak hold; while the line is at mark, for the mark's peak.
  void notePeak(double envelope);
  void watchMark(double envelope);
  // The line left a mark: its peak moves the mark level at once.
  void markEnded();
  void clearMarkPeak() { markPeak_ = 0; }

  // Counts how long the comparator has held its say; true when the sample
  // a filter length back lies in the settled middle of a run.
  bool settled(int comparator, int filterLength);
  int runLevel() const { return runLevel_; }
  // The settled sample's envelope teaches the level its run is at.
  void learn(double settledEnvelope, double dotSamples);
  // What holds the floor and the mark level once per sample, after learning.
  void hold(double envelope);

  double noise() const { return noise_; }
  double mark() const { return mark_; }
  double noisePower() const { return noisePower_; }
  double markPower() const { return markPower_; }
  double recentPeak() const { return recentPeak_; }

 private:
  void holdFloor();
  void followFade();

  double rate_;
  double noise_ = 0;
  double mark_ = 0;
  double noisePower_ = 0;
  double markPower_ = 0;
  double recentPeak_ = 0;
  double peakDecay_;
  double peakHold_ = 0;      // the envelope's peak over the last few dots, for the mark level's release
  double peakHoldDecay_;
  double markPeak_ = 0;      // the envelope's peak in the mark the line is at
  bool known_ = false;
  int64_t run_ = 0;          // samples the comparator has stayed at runLevel
  int runLevel_ = 0;
  double spectrumFloor_ = 0;  // the floor the envelope should show, from the median bin
  double besideFloor_ = 0;    // the same from the bins beside the tone only
};

}  // namespace tavrin
