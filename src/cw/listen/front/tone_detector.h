#pragma once
// The tone detector: audio samples in, the receive line's level and its
// changes out, with the figures an operator wants to see (pitch,
// signal-to-noise ratio, level, speed).  No device, screen or clock inside:
// times are sample counts, so a test feeds it buffers.
//
// It is the single-signal reception's front end, stages composed: the noise
// blanker (noise_blanker.h), where it is chosen, cuts static crashes out of
// the wide band first and tells the channel where it cut, so that no crash
// fills a gap with a mark and no cut is read as a gap; the signal finder (signal_finder.h) searches a running spectrum for the tone,
// one within 40 Hz of the sidetone pitch whenever there is one (the operator
// has tuned it there), otherwise the strongest (one just beside the pitch
// once it has kept on for a few seconds with none come up there: a
// neighbour keying before the wanted station is not copied); one tone channel
// (tone_channel.h) listens at the pitch it chose, mixing it down, matching
// its filter to the sender's speed, tracking the levels and deciding the
// hard line (hard_line.h).  Nothing rests on the carrier's phase: a sender
// that starts each element at a new phase, chirps or jumps in phase inside a
// mark decodes like a clean one.  The audio heard before the tone was found
// is read again once it is, so the first element is not lost.
//
// Beside the line, the detector hands on soft evidence: every few
// milliseconds, how much likelier a mark is than a space, for a decoder that
// weighs whole elements and characters (soft_decoder.h).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cw/listen/front/channel_output.h"
#include "cw/listen/front/noise_blanker.h"
#include "cw/listen/front/signal_finder.h"
#include "cw/listen/front/tone_channel.h"

namespace tavrin {

struct ToneDetectorSettings {
  double sampleRate = 48000;  // 4 kHz to 192 kHz
  float startPitchHz = 800;   // where the search looks first: the sidetone pitch
  float startWpm = 20;        // the first guess of the sender's speed
  bool noiseBlanker = false;  // static crashes cut out first (noise_blanker.h)
};

class ToneDetector {
 public:
  explicit ToneDetector(const ToneDetectorSettings& settings);
  ToneDetector(const ToneDetector&) = delete;
  ToneDetector& operator=(const ToneDetector&) = delete;

  // Feeds samples; appends each change of the line they cause to `changes`.
  void process(const float* samples, size_t count, std::vector<LevelChange>& changes);
  // Moves the soft evidence gathered since the last call to the end of `out`.
  void takeEvidence(std::vector<MarkEvidence>& out);
  // Moves the evidence read again since then (the sender's speed found far
  // from the first guess: see evidence_revision.h) to the end of `out`.
  void takeRevisedEvidence(std::vector<MarkEvidence>& out);
  int level() const;
  ToneFigures figures() const;
  // Listens for the tone at this pitch from now on (see SignalFinder).
  void setOperatorPitch(double hz);
  int64_t samplesFed() const;
  double sampleRate() const;
  // How many samples the line lags behind the audio at most: the blanker's
  // delay, the filters' and the glitch filter's hold, at the current speed.
  int64_t latencySamples() const;
  // While a tone found away from the operator's pitch is waited on, how far
  // back the line's changes and the evidence may yet come when it is copied
  // (the audio kept, read again); 0 otherwise.
  int64_t heldSamples() const;

 private:
  void feed(float sample, bool cut, std::vector<LevelChange>& changes);
  // Takes the channel's evidence by `take`, stamped by the audio's own samples.
  void stampEvidence(std::vector<MarkEvidence>& out, void (BasebandChannel::*take)(std::vector<MarkEvidence>&));

  bool blanking_;
  NoiseBlanker blanker_;
  SignalFinder finder_;
  ToneChannel channel_;
  std::vector<float> blanked_;
  std::vector<uint8_t> cut_;
};

}  // namespace tavrin
