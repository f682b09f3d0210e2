#pragma once
// A channel's soft evidence: every few milliseconds, the log of how much
// likelier a mark of the mark level's amplitude than noise alone makes the
// envelope, for a decoder that weighs whole elements and characters.  Under
// fading the amplitude it weighs against is taken from the last few dots'
// loudest audio, so that a faded mark still counts as one.  Times are counts
// of the channel's samples; each piece is stamped as its caller says.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cw/listen/front/channel_output.h"

namespace tavrin {

class LevelTracker;

class SoftEvidence {
 public:
  explicit SoftEvidence(double sampleRate);

  // A new tone: what was learnt of its fading belongs to the old one.
  void restart();
  // One envelope sample.  `weigh`: the levels are known and the channel is
  // listening; otherwise the sample only counts towards the recent power.
  // `heard`: the share of the filter's length that was heard (the rest cut
  // out by the noise blanker), which the evidence counts for no more than.
  void note(double envelope, const LevelTracker& levels, bool weigh, double dotSamples, int filterLength,
            int64_t stamp, double heard = 1);
  // Moves the pieces gathered since the last call to the end of `out`.
  void take(std::vector<MarkEvidence>& out);

 private:
  double localAmplitude(double noisePower, double dotSamples) const;
  double fadedAmplitude(double amplitude, double local);

  std::vector<MarkEvidence> evidence_;
  int step_ = 1;
  int sinceStep_ = 0;
  int64_t lastStamp_ = -1;
  // The envelope's mean power in each piece of the last second, a ring: the
  // mark level the evidence assumes follows a fading signal from the
  // loudest of them.
  std::vector<float> recentPower_;
  size_t recentPowerPos_ = 0;
  size_t recentPowerKept_ = 0;  // pieces since the tone was found
  double piecePower_ = 0;       // summed over the piece being gathered
  double fadeSquare_ = 0;       // the mean square of the two levels' difference, dB
  int64_t fadeLooks_ = 0;
};

}  // namespace tavrin
