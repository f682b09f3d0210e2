#include "cw/listen/front/evidence_revision.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Less than this share of the filter's length heard (the rest cut out), a
// piece says nothing either way.
constexpr double kLeastHeard = 0.3;

}  // namespace

double markLogRatio(double envelope, double amplitude, double variance) {
  const double u = envelope * amplitude / variance;
  // log I0(u), from its series near zero and its asymptote above.
  const double logBessel = u < 3.75 ? std::log(1 + u * u / 4 + u * u * u * u / 64)
                                    : u - 0.5 * std::log(2 * kPi * u) + std::log1p(1 / (8 * u));
  return logBessel - amplitude * amplitude / (2 * variance);
}

EvidenceRevision::EvidenceRevision(size_t keepSamples, int step) : most_(keepSamples), step_(std::max(1, step)) {}

void EvidenceRevision::keep(Complex sample, int64_t stamp, bool weighed, bool cut) {
  while (!kept_.empty() && kept_.back().stamp >= stamp) kept_.pop_back();
  kept_.push_back({sample, stamp, weighed, cut});
  if (kept_.size() > most_) kept_.pop_front();
}

// The box is a running sum over the kept samples (a cut one is silence,
// as the blanker made it); each piece is the one look at its end, counted
// as the share of an independent look its step is worth, as the channel
// counts its own.
void EvidenceRevision::readAgain(int filterLength, double amplitude, double noisePower,
                                 std::vector<MarkEvidence>& out) const {
  const size_t count = kept_.size();
  const size_t length = static_cast<size_t>(std::max(1, filterLength));
  if (count < length || noisePower <= 0) return;
  const double variance = noisePower / 2;
  std::complex<double> sum(0, 0);
  int cuts = 0;
  // Pieces end at the newest sample and every step before it.
  const size_t phase = (count - 1) % static_cast<size_t>(step_);
  for (size_t i = 0; i < count; ++i) {
    sum += std::complex<double>(kept_[i].sample);
    cuts += kept_[i].cut;
    if (i >= length) {
      sum -= std::complex<double>(kept_[i - length].sample);
      cuts -= kept_[i - length].cut;
    }
    if (i + 1 < length || i % static_cast<size_t>(step_) != phase || !kept_[i].weighed) continue;
    const double heard = 1.0 - static_cast<double>(cuts) / static_cast<double>(length);
    double ratio = 0;
    if (heard >= kLeastHeard) {
      const double envelope = std::abs(sum) / static_cast<double>(length) / heard;
      ratio = markLogRatio(envelope, amplitude, variance) * step_ / static_cast<double>(length) * heard;
    }
    out.push_back({kept_[i].stamp, static_cast<float>(std::clamp(ratio, -30.0, 30.0))});
  }
}

}  // namespace tavrin
