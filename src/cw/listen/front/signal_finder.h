#pragma once
// The signal finder: where in the audio the tone to listen to is.  A running
// spectrum (a fast and a slow average of overlapping windows) is searched
// for a steady tone between 300 and 1200 Hz: one within 40 Hz of the
// operator's pitch whenever there is one (the operator has tuned it there),
// otherwise the strongest.  One found beside the pitch (within a narrow
// CW filter of it) is copied once it has kept on for three seconds, or
// ended its over, with none come up at the pitch: until then it may be the
// neighbour of the station tuned there, keying first.  Until the first tone is found, short spectra of
// their own find a strong one in a fraction of its first mark.  Once found,
// the tone is followed as it drifts (on its own peak: a louder neighbour
// close by does not pull it over), is given up for the operator's pitch
// when a tone comes up there, and for a much stronger one elsewhere after a
// while (never while it is at the operator's pitch).  The spectrum also
// tells the noise floor, over the range and beside the tone.
//
// No device, screen or clock: times are counts of the audio's samples.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cw/listen/front/pitch_range.h"

namespace tavrin {

// What the finder made of the audio up to one sample.
struct FinderVerdict {
  // A spectrum was taken: the noise it shows, as the audio's one-sided
  // power density (power per Hz) from the range's median bin, and beside the
  // tone followed (from 50 to 200 Hz off it; besideKnown when there are bins).
  bool spectrum = false;
  double noiseDensity = 0;
  bool besideKnown = false;
  double besideDensity = 0;
  // The tone followed moved: the channel follows it there.
  bool follow = false;
  double followHz = 0;
  // A tone (another, or the first) to copy: the channel moves to it and
  // reads the audio kept again.
  bool found = false;
  double foundHz = 0;
  // ... after it was waited on (it sent beside the operator's pitch): it is
  // read from its start, seconds back.
  bool fromItsStart = false;
  // ... and had not been heard for this long (its over ended): the last
  // spectrum to hold it ended this long ago.
  double unheardSeconds = 0;
};

class SignalFinder {
 public:
  // The operator's pitch (the sidetone) is held within the range.
  SignalFinder(double sampleRate, double operatorPitchHz);
  ~SignalFinder();
  SignalFinder(const SignalFinder&) = delete;
  SignalFinder& operator=(const SignalFinder&) = delete;

  // Feeds one audio sample; `channelHz` is the pitch the channel listens at
  // now (it follows the tone's drift itself).
  FinderVerdict feed(float sample, double channelHz);

  bool locked() const { return locked_; }    // a tone has been found
  // ... and is the one copied.  One found beside the operator's pitch waits
  // a few seconds first (it may be the neighbour of the station tuned
  // there, keying first); then the audio kept is to be read from its start.
  bool copying() const { return locked_ && !waiting_; }
  bool waiting() const { return locked_ && waiting_; }
  bool present() const { return present_; }  // ... and is on the air now
  double operatorPitchHz() const { return operatorHz_; }
  // The operator tunes elsewhere (a spot worked from the band map): a tone
  // there is taken as a tone at the sidetone pitch is.
  void setOperatorPitch(double hz);
  bool atOperatorPitch(double hz) const;
  // The length of the short spectrum that finds a strong tone at first,
  // and of the full one.
  size_t shortSpectrumSamples() const { return quickSize_; }
  size_t spectrumSamples() const { return fftSize_; }

 private:
  struct Medians {
    double fast, slow;
  };
  struct Spectrum;
  void search(FinderVerdict& verdict);
  Medians average();
  void noiseBesideTone(FinderVerdict& verdict) const;
  void searchUnlocked(double median, FinderVerdict& verdict);
  void searchLocked(Medians medians, FinderVerdict& verdict);
  bool takeOperatorTone(double median, FinderVerdict& verdict);
  size_t hillTop(const std::vector<float>& spectrum, double hz) const;
  void moveWithTone(double fastMedian, bool atOperator, FinderVerdict& verdict);
  void followTo(double hz, FinderVerdict& verdict);
  void watchRival(double slowMedian, size_t ownSlow, bool atOperator, FinderVerdict& verdict);
  void searchQuickly(FinderVerdict& verdict);
  void lockOn(double hz, FinderVerdict& verdict);
  bool heardInLatest(size_t k, double fastMedian) const;
  void waitElsewhere(bool heard, FinderVerdict& verdict);
  int operatorPeak(const std::vector<float>& spectrum) const;
  size_t strongestBetween(const std::vector<float>& spectrum, double lowHz, double highHz) const;
  double peakHz(const std::vector<float>& spectrum, size_t k) const;
  double densityOf(double median) const;

  double rate_;
  double operatorHz_;
  size_t fftSize_;
  size_t hop_;
  std::vector<float> recent_;  // the last fftSize samples, a ring
  size_t recentPos_ = 0;
  size_t sinceSpectrum_ = 0;
  std::vector<float> window_;
  double windowPower_ = 0;  // sum of the squared window
  double binHz_;
  size_t firstBin_, lastBin_;
  std::vector<float> fastAverage_, slowAverage_;
  size_t spectra_ = 0;
  // A short spectrum, only until the first lock: a strong tone is found in
  // a fraction of its first mark.
  size_t quickSize_;
  size_t sinceQuick_ = 0;
  std::vector<float> quickWindow_;
  int quickCandidate_ = -1;
  Spectrum* full_ = nullptr;
  Spectrum* quick_ = nullptr;
  bool locked_ = false;
  bool present_ = false;
  double pitchHz_;  // the tone followed
  int candidateBin_ = -1;
  double rivalSeconds_ = 0;
  bool waiting_ = false;  // the tone found is away from the operator's pitch, not copied yet
  double waitedSeconds_ = 0;
  double quietSeconds_ = 0;  // ... and has not sounded for this long
};

}  // namespace tavrin
