#pragma once
// The noise blanker: the first stage after the sound card, before any
// narrow filter.  A static crash is wide and short; once a narrow filter has
// spread it over the filter's length it is no longer short, and it fills a
// gap with a mark.  So the wide band is watched as it comes: a burst whose
// power stands far above the band's running level is cut out (the samples
// set to nothing and flagged, so that what follows takes them for no
// evidence at all) until it falls back near that level.  What stays loud
// longer than a crash lasts is a signal: a keyed tone after silence rises
// far above the silence, but it stays.  The output runs a few milliseconds
// behind the input, so that what of such a signal is still held goes out
// untouched; only the first milliseconds of the first mark after a silence,
// and only of a strong signal, are lost (flagged, not read as a gap).
//
// The blanker owns its state and is fed buffers of samples, at one rate;
// times are sample counts.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrin {

struct NoiseBlankerSettings {
  double sampleRate = 8000;
  // How far above the band's running power a burst must stand.
  double overLevelDb = 9;
  // The longest burst taken for a crash; longer is a signal.  A dot at 50
  // WPM lasts this long.
  double longestBurstSeconds = 0.024;
  // Cut this much on either side of the loud stretch, for the edges the
  // power's short average lags behind.
  double guardSeconds = 0.001;
  // How far the output runs behind the input: what of a signal's first
  // loud stretch is held that long goes out untouched.
  double delaySeconds = 0.014;
  // The short average that finds a burst, and the band's level it is
  // weighed against: an envelope that rises in some milliseconds (slower
  // than a crash rises) and falls in a fifth of a second.
  double burstAverageSeconds = 0.001;
  double levelRiseSeconds = 0.01;
  double levelAverageSeconds = 0.2;
};

class NoiseBlanker {
 public:
  explicit NoiseBlanker(const NoiseBlankerSettings& settings);

  // Blanks bursts in `samples`, in place: what comes out is the input of
  // `delaySamples()` before, with the crashes cut out.  Where
  // `cut` is given, each of its `count` flags says whether that sample was
  // cut out, so that what follows can take it for no evidence at all.
  void process(float* samples, size_t count, uint8_t* cut = nullptr);

  size_t delaySamples() const { return delay_; }
  // How many samples have been cut out so far, and in how many bursts.
  uint64_t blankedSamples() const { return blankedSamples_; }
  uint64_t bursts() const { return bursts_; }

 private:
  void watch(float sample);
  void endBurst(bool crash);
  void markHeld(uint64_t from, bool cut);

  double threshold_;
  size_t longest_, guard_;
  std::vector<double> recentPowers_;  // the burst average's window, a ring
  double recentSum_ = 0;
  double riseStep_, levelStep_;
  double levelPower_ = 0;
  // The samples held back, in a ring; `newest_` counts every sample taken.
  size_t delay_;
  std::vector<float> held_;
  std::vector<uint8_t> cut_;
  uint64_t newest_ = 0;
  // The burst under way: where its loud stretch began, and how many quiet
  // samples have followed it.
  bool inBurst_ = false;
  uint64_t burstStart_ = 0;
  size_t quietAfter_ = 0;
  double burstEnergy_ = 0;  // summed since it began
  uint64_t blankedSamples_ = 0, bursts_ = 0;
};

}  // namespace tavrin
