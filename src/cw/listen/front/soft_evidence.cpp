#include "cw/listen/front/soft_evidence.h"

#include <algorithm>
#include <cmath>

#include "cw/listen/front/level_tracker.h"

namespace tavrin {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEvidenceSeconds = 0.005;   // one piece of soft evidence covers this much audio
// The mark level the evidence assumes, under fading: the level of the
// loudest part of the last few dots, taken the more as the two levels have
// lately differed the more (a steady signal keeps the smoother mark level).
constexpr double kLocalDots = 3;             // the window, in dots
constexpr double kShortestLocalSeconds = 0.1;  // ... at least
constexpr double kLocalSeconds = 1.0;        // ... at most
constexpr double kLocalTop = 0.25;           // the pieces with at least this share of the loudest one's power
constexpr double kLocalLeastDots = 1;        // ... when they make up this many dots (not one rising edge)
constexpr double kLocalClear = 2;            // a level this far over the floor's power (3 dB), or none
constexpr double kFadeSeconds = 3;           // how long the levels' differences are averaged
constexpr double kSteadyDb = 2.2;            // an rms difference up to this is noise in the levels
constexpr double kFadingDb = 0.5;            // ... and this much more is fading
constexpr double kMostOffDb = 6;             // a difference counts at most this much

}  // namespace

SoftEvidence::SoftEvidence(double sampleRate)
    : step_(std::max(1, static_cast<int>(std::lround(kEvidenceSeconds * sampleRate)))),
      recentPower_(static_cast<size_t>(kLocalSeconds / kEvidenceSeconds), 0.0f) {}

void SoftEvidence::restart() {
  recentPowerKept_ = 0;
  fadeSquare_ = 0;
  fadeLooks_ = 0;
}

void SoftEvidence::take(std::vector<MarkEvidence>& out) {
  out.insert(out.end(), evidence_.begin(), evidence_.end());
  evidence_.clear();
}

// The evidence for a mark in the envelope now: the log of the ratio of its
// likelihood under a tone of the mark's amplitude in the noise (Rice) to its
// likelihood under noise alone (Rayleigh), counted as the share of one
// independent look that a piece of the box filter's output is worth.
void SoftEvidence::note(double envelope, const LevelTracker& levels, bool weigh, double dotSamples,
                        int filterLength, int64_t stamp, double heard) {
  piecePower_ += envelope * envelope;
  if (++sinceStep_ < step_) return;
  sinceStep_ = 0;
  recentPower_[recentPowerPos_] = static_cast<float>(piecePower_ / step_);
  recentPowerPos_ = (recentPowerPos_ + 1) % recentPower_.size();
  ++recentPowerKept_;
  piecePower_ = 0;
  if (!weigh) return;
  const double noisePower = levels.noisePower();
  const double variance = std::max(1e-30, noisePower / 2);  // of each quadrature
  double amplitude = std::sqrt(std::max(levels.markPower() - noisePower, noisePower));
  const double local = localAmplitude(noisePower, dotSamples);
  if (local > 0) amplitude = fadedAmplitude(amplitude, local);
  const double u = envelope * amplitude / variance;
  // log I0(u), from its series near zero and its asymptote above.
  const double logBessel = u < 3.75 ? std::log(1 + u * u / 4 + u * u * u * u / 64)
                                    : u - 0.5 * std::log(2 * kPi * u) + std::log1p(1 / (8 * u));
  double ratio = logBessel - amplitude * amplitude / (2 * variance);
  ratio *= static_cast<double>(step_) / filterLength * heard;
  // Audio read again after a switch to another tone was told of already.
  if (stamp <= lastStamp_) return;
  lastStamp_ = stamp;
  evidence_.push_back({stamp, static_cast<float>(std::clamp(ratio, -30.0, 30.0))});
}

// The amplitude moved towards the local one as far as the two have lately
// differed by more than noise in the levels explains.  (One odd window
// counts only so much, and the first seconds only teach.)
double SoftEvidence::fadedAmplitude(double amplitude, double local) {
  const double off = std::clamp(20 * std::log10(local / amplitude), -kMostOffDb, kMostOffDb);
  fadeSquare_ += (off * off - fadeSquare_) / (kFadeSeconds / kEvidenceSeconds);
  if (++fadeLooks_ > kFadeSeconds / kEvidenceSeconds) {
    const double share = std::clamp((std::sqrt(fadeSquare_) - kSteadyDb) / kFadingDb, 0.0, 1.0);
    amplitude *= std::pow(local / amplitude, share);
  }
  return amplitude;
}

// The mark's amplitude in the last few dots, from the loudest part of the
// envelope there (the marks, whatever the mark level says); 0 when that
// stands no clear way above the floor (a pause, the bottom of a fade).
double SoftEvidence::localAmplitude(double noisePower, double dotSamples) const {
  const size_t window =
      std::clamp<size_t>(static_cast<size_t>(kLocalDots * dotSamples / step_),
                         static_cast<size_t>(kShortestLocalSeconds / kEvidenceSeconds), recentPower_.size());
  if (recentPowerKept_ < window) return 0;
  auto piece = [&](size_t back) {
    return recentPower_[(recentPowerPos_ + recentPower_.size() - 1 - back) % recentPower_.size()];
  };
  double loudest = 0;
  for (size_t i = 0; i < window; ++i) loudest = std::max<double>(loudest, piece(i));
  double sum = 0;
  size_t top = 0;
  for (size_t i = 0; i < window; ++i)
    if (piece(i) >= kLocalTop * loudest) sum += piece(i), ++top;
  if (static_cast<double>(top) < kLocalLeastDots * dotSamples / step_) return 0;
  const double power = sum / top - noisePower;
  return power > kLocalClear * noisePower ? std::sqrt(power) : 0.0;
}

}  // namespace tavrin
