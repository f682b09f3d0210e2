#pragma once
// One channel of the audio: the tone at one pitch, mixed down to zero by an
// oscillator and brought to about 1 kHz by a decimating low-pass, then read
// at baseband (baseband_channel.h) into the hard line, the soft evidence and
// the figures.  Any number can be opened at their own pitches over the same
// audio; each follows its tone as the phase's turn in the marks shows it
// drifting.  Nothing global, no device, screen or clock: times are counts
// of the audio's samples, from the first fed.
//
// A channel that keeps its recent audio (keepSeconds) can be moved to a new
// tone and read that audio again from there, so the first elements of a
// tone found late are not lost.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cw/listen/front/baseband_channel.h"
#include "cw/listen/front/channel_output.h"

struct nco_crcf_s;
struct firdecim_crcf_s;

namespace tavrin {

struct ToneChannelSettings {
  double sampleRate = 48000;  // of the audio
  double pitchHz = 800;       // the tone the channel listens to
  float startWpm = 20;        // the first guess of the sender's speed
  // The pitch follows its tone within these bounds.
  double lowestPitchHz = 300;
  double highestPitchHz = 1200;
  double keepSeconds = 0;     // audio kept to be read again after a move (0: none)
};

class ToneChannel {
 public:
  using Complex = BasebandChannel::Complex;

  explicit ToneChannel(const ToneChannelSettings& settings);
  ~ToneChannel();
  ToneChannel(const ToneChannel&) = delete;
  ToneChannel& operator=(const ToneChannel&) = delete;

  // Feeds one audio sample; appends each change of the line to `changes`.
  // `cut`: the blanker cut the sample out (a crash), so it is no evidence.
  void feed(float sample, bool cut, std::vector<LevelChange>& changes);
  void feed(float sample, std::vector<LevelChange>& changes) { feed(sample, false, changes); }
  // The baseband part: listening, the noise the spectrum shows, evidence.
  BasebandChannel& baseband() { return baseband_; }
  const BasebandChannel& baseband() const { return baseband_; }

  // The tone moved to `hz`: the channel follows, keeping what it learnt.
  void follow(double hz);
  // Another tone at `hz`: the filters and levels start afresh.
  void moveTo(double hz);
  // After moveTo: reads again the audio kept since the line's last change
  // (at most `mostSamples`, and keepSeconds), each change stamped with the
  // sample it belongs to; the levels are primed first from `primeSamples`
  // of it ending `primeBefore` samples ago (where the tone was last heard).
  void readKeptAgain(size_t primeSamples, size_t primeBefore, size_t mostSamples, std::vector<LevelChange>& changes);

  double pitchHz() const { return pitchHz_; }
  double sampleRate() const { return rate_; }
  int64_t samplesFed() const { return fed_; }
  // How many audio samples the line lags behind the audio at most: the
  // filters' delay plus the glitch filter's hold, at the current speed.
  int64_t latencySamples() const;
  // Pitch, signal-to-noise ratio, level and speed.
  ToneFigures figures() const;

 private:
  Complex mixDown(Complex* block, Complex* mixed);
  void pushBaseband(Complex y, int64_t stamp, std::vector<LevelChange>& changes, bool cut = false,
                    double largestStepHz = 1e9);
  std::vector<Complex> basebandOfKept(size_t start, size_t count);
  void primeFromKept(size_t count, size_t before);

  double rate_;
  int decimation_;
  double lowestHz_, highestHz_;
  double pitchHz_;
  nco_crcf_s* oscillator_ = nullptr;
  firdecim_crcf_s* decimator_ = nullptr;
  std::vector<Complex> staged_;
  std::vector<Complex> mixed_;
  size_t stagedCount_ = 0;
  bool stagedCut_ = false;  // a sample of the block being staged was cut out
  int64_t fed_ = 0;
  std::vector<float> kept_;  // the recent audio, a ring (empty: none kept)
  std::vector<uint8_t> keptCut_;  // whether the blanker cut each sample of it out
  size_t keptPos_ = 0;
  BasebandChannel baseband_;
};

}  // namespace tavrin
