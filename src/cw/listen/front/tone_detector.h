#pragma once
// The tone detector: audio samples in, the receive line's level and its
// changes out, with the figures an operator wants to see (pitch,
// signal-to-noise ratio, level, speed).  No device, screen or clock inside:
// times are sample counts, so a test feeds it buffers.
//
// The path of a sample: the pitch search finds a steady tone between 300 and
// 1200 Hz in a running spectrum, one within 60 Hz of the sidetone pitch
// whenever there is one (the operator has tuned it there), otherwise the
// strongest; an oscillator mixes that pitch down to zero and a decimating
// low-pass brings the rate to about 1 kHz; a box filter as long as most of a
// dot (the filter matched to an element, its bandwidth about 1.25 / dot
// length) gives the envelope; a noise-floor and a mark-level tracker set the
// threshold, which has hysteresis; a glitch filter drops marks and spaces
// shorter than about a third of a dot.  Nothing rests on the carrier's phase:
// a sender that starts each element at a new phase, chirps or jumps in phase
// inside a mark decodes like a clean one.  The levels learn only from what
// the line decided (the floor from spaces, the mark level from marks), the
// mark level falling slowly when the signal fades and the floor held
// meanwhile.  The audio heard before the tone was found is read again once
// it is, so the first element is not lost.  The dot length comes from the
// marks themselves, so the filter follows the sender's speed, and the phase
// drift inside each mark keeps the oscillator on the tone.
//
// Beside the line, the detector hands on soft evidence: every few
// milliseconds, how much likelier a mark is than a space, for a decoder that
// weighs whole elements and characters (soft_decoder.h).  Under fading the
// mark level it weighs against is taken from the last few dots' loudest
// audio, so that a faded mark still counts as one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tavrin {

struct ToneDetectorSettings {
  double sampleRate = 48000;  // 4 kHz to 192 kHz
  float startPitchHz = 800;   // where the search looks first: the sidetone pitch
  float startWpm = 20;        // the first guess of the sender's speed
};

// A change of the line: its new level (1 = mark) and the sample at which the
// detector decided it (counted from the first sample fed).
struct LevelChange {
  int level;
  int64_t sample;
  bool operator==(const LevelChange&) const = default;
};

// How much likelier a mark than a space the audio up to `sample` makes it:
// the log of the ratio of the two likelihoods (0: no evidence either way).
struct MarkEvidence {
  int64_t sample;
  float logRatio;
};

struct ToneFigures {
  bool locked = false;   // a tone has been found; the others are meaningful then
  float pitchHz = 0;
  float snrDb = 0;       // mark power over noise power in 2500 Hz
  float levelDb = 0;     // the envelope's recent peak over the noise floor
  float wpm = 0;         // the speed the filter is matched to
  bool atOperatorPitch = false;  // the tone is the one near the sidetone pitch
};

class ToneDetector {
 public:
  explicit ToneDetector(const ToneDetectorSettings& settings);
  ~ToneDetector();
  ToneDetector(const ToneDetector&) = delete;
  ToneDetector& operator=(const ToneDetector&) = delete;

  // Feeds samples; appends each change of the line they cause to `changes`.
  void process(const float* samples, size_t count, std::vector<LevelChange>& changes);
  // Moves the soft evidence gathered since the last call to the end of `out`.
  void takeEvidence(std::vector<MarkEvidence>& out);
  int level() const;
  ToneFigures figures() const;
  int64_t samplesFed() const;
  double sampleRate() const;
  // How many samples the line lags behind the audio at most: the filters'
  // delay plus the glitch filter's hold, at the current speed.
  int64_t latencySamples() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tavrin
