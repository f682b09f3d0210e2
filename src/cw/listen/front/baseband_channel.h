#pragma once
// One channel's signal at baseband: complex samples of the audio mixed down
// from the channel's pitch and decimated to about 1 kHz (a tone of amplitude
// A at the pitch giving |y| = A / 2), in; the hard line, soft evidence and
// the figures of the one tone near zero, out.  A box filter as long as most
// of a dot (matched to an element, its bandwidth about 1.25 / dot length)
// gives the envelope; the level trackers set the threshold of the hard line
// and the amplitude the evidence weighs; the dot comes from the line's own
// marks, so the filter follows the sender's speed.  The phase's turn inside
// each mark tells how far the tone stands off zero, for the mixer to follow.
//
// Fed by ToneChannel (one pitch from the audio) or by a filter bank that
// delivers many channels already mixed and decimated.  Nothing global, no
// device, screen or clock: times are sample counts, and every sample is
// stamped by the caller (the audio sample it ends at), which the changes and
// the evidence carry.  The levels start only once the floor the spectrum
// shows is told (setNoiseDensity).

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cw/listen/front/channel_output.h"
#include "cw/listen/front/evidence_revision.h"
#include "cw/listen/front/hard_line.h"
#include "cw/listen/front/level_tracker.h"
#include "cw/listen/front/matched_speed.h"
#include "cw/listen/front/soft_evidence.h"

struct firfilt_crcf_s;

namespace tavrin {

class BasebandChannel {
 public:
  using Complex = std::complex<float>;

  // `sampleRate`: of the baseband samples (about 1 kHz); `startWpm`: the
  // first guess of the sender's speed.
  BasebandChannel(double sampleRate, float startWpm);
  ~BasebandChannel();
  BasebandChannel(const BasebandChannel&) = delete;
  BasebandChannel& operator=(const BasebandChannel&) = delete;

  // Whether to listen: `found`, a tone is there to be read (the levels may
  // start); `present`, it is on the air now (the line may open).
  void setListening(bool found, bool present) {
    found_ = found;
    present_ = present;
  }
  // The noise the spectrum of the audio shows about the tone, as one-sided
  // power density (power per Hz; white noise of variance s^2 at rate R has
  // 2 s^2 / R): the floor the levels start from and are held to.  Beside:
  // the same from beside the tone only, which holds the floor under fading.
  void setNoiseDensity(double density);
  void setNoiseDensityBeside(double density);

  // One baseband sample, stamped `stamp`; appends a change of the line to
  // `changes`.  Returns how far the tone stands off zero, in Hz, when a mark
  // has just told it (half the phase's turn in it: the mixer follows that).
  // `cut`: the sample holds audio the noise blanker cut out (a crash).  The
  // filter is then read over what was heard of its length alone, the
  // evidence counts only as much as was heard, and the levels learn nothing.
  std::optional<double> push(Complex sample, int64_t stamp, std::vector<LevelChange>& changes, bool cut = false);
  // Moves the soft evidence gathered since the last call to the end of `out`.
  void takeEvidence(std::vector<MarkEvidence>& out) { evidence_.take(out); }
  // Keeps the last `seconds` of baseband, so that when the matched filter
  // moves far (the sender's speed found far from the first guess) the
  // evidence of those moments is read again through the new filter.
  void reviseEvidence(double seconds);
  // Moves the evidence read again since the last call to the end of `out`:
  // pieces for moments already handed on, oldest first, each stamped as
  // the piece it revises (within a piece's length).
  void takeRevisedEvidence(std::vector<MarkEvidence>& out);

  // A new tone: what the filters and the levels hold belongs to the old one.
  void restart();
  // Reads `samples` (a tone's first audio, mixed down) through the matched
  // filter alone and takes the mark level from the tone in their second
  // half; the filter is to be restarted before the samples are pushed.
  void prime(const std::vector<Complex>& samples);
  // Samples about to be pushed again: the count steps back this far.
  void stepBack(int64_t samples) { count_ -= samples; }
  // Whether the levels are known; setting it keeps primed levels over a restart.
  bool levelsKnown() const { return levels_.known(); }
  void setLevelsKnown(bool known) { levels_.setKnown(known); }

  int level() const { return line_.level(); }
  int64_t lastChangeStamp() const { return line_.lastChangeStamp(); }
  double sampleRate() const { return rate_; }
  // The line's lag behind the baseband at most, in its samples: half the box
  // filter, the hysteresis and the glitch filter's hold, at the current speed.
  double latencySamples() const;
  // Signal-to-noise ratio, level and speed (pitch and lock are the caller's).
  ToneFigures figures() const;

 private:
  void setFilterLength();
  double shortEnvelope() const;
  std::optional<double> followLine(const LineStep& step, std::vector<LevelChange>& changes);
  void learnLevels(Complex z, double envelope);
  double heardEnvelope(bool cut, double envelope);
  bool listening() const { return found_ && present_; }
  void readAgainAt(int oldLength);

  double rate_;
  firfilt_crcf_s* matched_ = nullptr;
  int filterLength_ = 0;
  std::vector<Complex> history_;     // the last samples, a ring
  std::vector<float> pastEnvelope_;  // the envelope of the same samples
  size_t historyPos_ = 0;
  std::vector<uint8_t> cut_;  // whether each of the same samples was cut out
  size_t cutsKept_ = 0;       // how many of them were
  double heard_ = 1;          // the share of the filter's length heard, not cut
  double lastHeardEnvelope_ = 0;
  Complex previous_{0, 0};
  Complex phaseDrift_{0, 0};
  int64_t count_ = 0;  // samples pushed
  bool found_ = false;
  bool present_ = false;
  LevelTracker levels_;
  SoftEvidence evidence_;
  MatchedSpeed speed_;
  HardLine line_;
  std::unique_ptr<EvidenceRevision> revision_;  // null: none kept
  std::vector<MarkEvidence> revised_;
  int issuedLength_ = 0;  // the filter's length when the evidence kept was last read through it
};

}  // namespace tavrin
