#pragma once
// A channel's soft evidence: every few milliseconds, the log of how much
// likelier a mark than noise alone makes the envelope, for a decoder that
// weighs whole elements and characters.  The mark's amplitude is not taken
// as known: many amplitudes about the mark level are weighed by what the
// envelope has lately shown, so that under fading a faded mark still counts
// as one.  Times are counts of the channel's samples; each piece is stamped
// as its caller says.

#include <cstdint>
#include <vector>

#include "cw/listen/front/channel_output.h"
#include "cw/listen/front/fading_amplitude.h"

namespace tavrin {

class LevelTracker;

class SoftEvidence {
 public:
  explicit SoftEvidence(double sampleRate);

  // A new tone: what was learnt of its fading belongs to the old one.
  void restart();
  // One envelope sample.  `weigh`: the levels are known and the channel is
  // listening; otherwise the sample is passed over.
  // `heard`: the share of the filter's length that was heard (the rest cut
  // out by the noise blanker), which the evidence counts for no more than.
  void note(double envelope, const LevelTracker& levels, bool weigh, double dotSamples, int filterLength,
            int64_t stamp, double heard = 1);
  // Moves the pieces gathered since the last call to the end of `out`.
  void take(std::vector<MarkEvidence>& out);

 private:
  std::vector<MarkEvidence> evidence_;
  int step_ = 1;
  int sinceStep_ = 0;
  int64_t lastStamp_ = -1;
  FadingAmplitude fading_;
};

}  // namespace tavrin
