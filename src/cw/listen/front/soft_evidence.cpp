#include "cw/listen/front/soft_evidence.h"

#include <algorithm>
#include <cmath>

#include "cw/listen/front/level_tracker.h"

namespace tavrin {

namespace {

constexpr double kEvidenceSeconds = 0.005;  // one piece of soft evidence covers this much audio
constexpr double kRunDots = 2;              // an element or a gap lasts about this many dots

}  // namespace

SoftEvidence::SoftEvidence(double sampleRate)
    : step_(std::max(1, static_cast<int>(std::lround(kEvidenceSeconds * sampleRate)))), fading_(kEvidenceSeconds) {}

void SoftEvidence::restart() { fading_.restart(); }

void SoftEvidence::take(std::vector<MarkEvidence>& out) {
  out.insert(out.end(), evidence_.begin(), evidence_.end());
  evidence_.clear();
}

// The evidence for a mark in the envelope now: the log of the ratio of its
// likelihood under a tone in the noise (Rice) to its likelihood under noise
// alone (Rayleigh), the tone's amplitude one of many weighed by what the
// envelope has lately shown (fading_amplitude.h), counted as the share of
// one independent look that a piece of the box filter's output is worth.
void SoftEvidence::note(double envelope, const LevelTracker& levels, bool weigh, double dotSamples,
                        int filterLength, int64_t stamp, double heard) {
  if (++sinceStep_ < step_) return;
  sinceStep_ = 0;
  if (!weigh) return;
  const double noisePower = levels.noisePower();
  // The ladder of amplitudes is kept about the mark level, or about the
  // envelope's recent peak where that stands higher (a loud signal's first
  // marks, before the levels have caught up with them).
  const double markLevel = std::max(std::sqrt(std::max(levels.markPower() - noisePower, noisePower)), levels.recentPeak());
  const double looks = static_cast<double>(step_) / filterLength * heard;
  const double ratio = fading_.weigh(envelope, noisePower, markLevel, looks, kRunDots * dotSamples / step_);
  // Audio read again after a switch to another tone was told of already
  // (what it shows of the new tone's amplitude is learnt all the same).
  if (stamp <= lastStamp_) return;
  lastStamp_ = stamp;
  evidence_.push_back({stamp, static_cast<float>(std::clamp(ratio, -30.0, 30.0))});
}

}  // namespace tavrin
