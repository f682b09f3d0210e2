#include "cw/listen/front/fading_amplitude.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tavrin {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The ladder: from far under the mark level (the bottom of a fade) to a
// little over it, in steps a fade crosses in a few milliseconds.  It is
// moved by whole rungs when the mark level leaves its middle by this much.
constexpr double kRungDb = 1.5;
constexpr int kRungsBelow = 30, kRungsAbove = 10;
constexpr double kRecenterDb = 6;
// Where a jump lands: about the mark level, this spread in dB.
constexpr double kJumpSpreadDb = 12;
// Where the weights start, for a new tone: about the mark level its
// levels were primed with, this spread in dB.  (Spread as wide as a jump,
// far fainter marks explain the silence before the first mark nearly as
// well as noise does, and the space there weighs next to nothing.)
constexpr double kStartSpreadDb = 3;
// The two ladders' walks: the spread the amplitude may wander by in a
// second, in dB (a 0.5 Hz Rayleigh fade moves it by some 20 dB a second
// near its mean and faster into a null), and the share of the weight that
// may jump each second (a signal coming back after a pause, a new station
// at another strength).
constexpr double kSteadyWanderDb = 1, kSteadyJumps = 0.01;
constexpr double kFadingWanderDb = 10, kFadingJumps = 0.2;
// The most a look at the envelope may tell: the mark's power over the noise's, dB.
constexpr double kSurestLookDb = 20;
// How long the ladders' forecasts are remembered, in seconds.
constexpr double kForecastSeconds = 3;
// The filter's output rises and falls over its length at each edge of a
// mark: while the key is down the envelope may stand at a share of the
// amplitude, as these rungs lower (3, 6 and 12 dB), so that an edge is not
// taken for the amplitude falling.  With these weights, the rest full.
constexpr int kEdgeRungs[] = {2, 4, 8};
constexpr double kEdgeWeight = 0.15;
constexpr int kLowestEdge = 8;
// The key's chain: an element or gap ends each piece with one over its mean
// length in pieces, within these bounds.
constexpr double kLeastSwitch = 0.01, kMostSwitch = 0.5;

}  // namespace

FadingAmplitude::FadingAmplitude(double pieceSeconds) {
  const int rungs = kRungsBelow + kRungsAbove + 1;
  for (int i = -kLowestEdge; i < rungs; ++i) {
    const double db = (i - kRungsBelow) * kRungDb;
    footOverAnchor_.push_back(std::pow(10.0, db / 20));
    footLog_.push_back(std::log(footOverAnchor_.back()));
    if (i < 0) continue;
    rungOverAnchor_.push_back(footOverAnchor_.back());
    jumpShape_.push_back(std::exp(-0.5 * (db / kJumpSpreadDb) * (db / kJumpSpreadDb)));
    startShape_.push_back(std::exp(-0.5 * (db / kStartSpreadDb) * (db / kStartSpreadDb)));
  }
  const double shapeSum = std::accumulate(jumpShape_.begin(), jumpShape_.end(), 0.0);
  for (double& share : jumpShape_) share /= shapeSum;
  const double startSum = std::accumulate(startShape_.begin(), startShape_.end(), 0.0);
  for (double& share : startShape_) share /= startSum;
  const double wander[2] = {kSteadyWanderDb, kFadingWanderDb};
  const double jumps[2] = {kSteadyJumps, kFadingJumps};
  for (int i = 0; i < 2; ++i) {
    // The walk's variance in a piece, as the share of the weight each rung
    // hands to each neighbour (a step of one rung has variance rung^2).
    ladders_[i].handOn = std::min(0.25, wander[i] * wander[i] * pieceSeconds / (2 * kRungDb * kRungDb));
    ladders_[i].jump = std::min(0.5, jumps[i] * pieceSeconds);
    ladders_[i].up.resize(rungOverAnchor_.size());
    ladders_[i].down.resize(rungOverAnchor_.size());
  }
  forget_ = pieceSeconds / kForecastSeconds;
  spread_.resize(rungOverAnchor_.size());
  likelihood_.resize(footOverAnchor_.size());
  full_.resize(rungOverAnchor_.size());
  keyed_.resize(rungOverAnchor_.size());
  restart();
}

void FadingAmplitude::restart() {
  anchor_ = 0;
  for (Ladder& ladder : ladders_) {
    for (size_t i = 0; i < startShape_.size(); ++i) ladder.up[i] = ladder.down[i] = 0.5 * startShape_[i];
    ladder.logWeight = 0;
  }
}

// The ladder kept about the mark level: moved by whole rungs, the weights
// with it, those moved off its end given up and the new rungs empty.
void FadingAmplitude::recenter(double markLevel) {
  if (anchor_ <= 0) {
    anchor_ = markLevel;
    return;
  }
  const double offDb = 20 * std::log10(markLevel / anchor_);
  if (std::abs(offDb) < kRecenterDb) return;
  const int shift = static_cast<int>(std::lround(offDb / kRungDb));
  anchor_ *= std::pow(10.0, shift * kRungDb / 20);
  const int rungs = static_cast<int>(rungOverAnchor_.size());
  for (Ladder& ladder : ladders_)
    for (std::vector<double>* weights : {&ladder.up, &ladder.down}) {
      std::vector<double> moved(weights->size(), 0.0);
      for (int i = 0; i < rungs; ++i)
        if (i + shift >= 0 && i + shift < rungs) moved[static_cast<size_t>(i)] = (*weights)[static_cast<size_t>(i + shift)];
      *weights = moved;
    }
}

// The key may have changed since the last piece, and the amplitude wandered.
void FadingAmplitude::carryForward(Ladder& ladder, double runPieces) {
  const double change = std::clamp(1 / std::max(runPieces, 1.0), kLeastSwitch, kMostSwitch);
  for (size_t i = 0; i < ladder.up.size(); ++i) {
    const double up = ladder.up[i], down = ladder.down[i];
    ladder.up[i] = (1 - change) * up + change * down;
    ladder.down[i] = (1 - change) * down + change * up;
  }
  for (std::vector<double>* weights : {&ladder.up, &ladder.down}) {
    std::vector<double>& w = *weights;
    const size_t last = w.size() - 1;
    double total = 0;
    for (size_t i = 0; i <= last; ++i) {
      const double below = w[i == 0 ? 0 : i - 1], above = w[i == last ? last : i + 1];
      spread_[i] = (1 - 2 * ladder.handOn) * w[i] + ladder.handOn * (below + above);
      total += spread_[i];
    }
    for (size_t i = 0; i <= last; ++i) w[i] = (1 - ladder.jump) * spread_[i] + ladder.jump * total * jumpShape_[i];
  }
}

// The ladder's evidence for a mark, what it foretold of the piece, and its
// weights after it: the amplitudes while down by their own likelihoods, the
// key by the evidence summed.  (The likelihoods are over noise alone's, as
// shares of the best rung's: `top` is that one's log.)
void FadingAmplitude::learn(Ladder& ladder, double top) {
  const double upShare = std::max(1e-300, std::accumulate(ladder.up.begin(), ladder.up.end(), 0.0));
  const double downShare = std::max(1e-300, std::accumulate(ladder.down.begin(), ladder.down.end(), 0.0));
  double full = 0, keyed = 0;
  for (size_t i = 0; i < ladder.down.size(); ++i) {
    full += ladder.down[i] * full_[i];
    keyed += ladder.down[i] * keyed_[i];
  }
  ladder.evidence = top + std::log(std::max(full / downShare, 1e-300));
  const double keyedLog = top + std::log(std::max(keyed / downShare, 1e-300));
  const double odds = std::clamp(std::log(upShare / downShare) - keyedLog, -700.0, 700.0);
  const double downAfter = 1 / (1 + std::exp(odds));
  // The piece's likelihood under the ladder, over that under noise alone.
  const double upLog = std::log(upShare), downLog = std::log(downShare) + keyedLog;
  const double larger = std::max(upLog, downLog);
  const double foretold = larger + std::log(std::exp(upLog - larger) + std::exp(downLog - larger));
  ladder.logWeight = (1 - forget_) * ladder.logWeight + foretold;
  for (size_t i = 0; i < ladder.down.size(); ++i) {
    ladder.down[i] = keyed > 0 ? downAfter * ladder.down[i] * keyed_[i] / keyed : downAfter * ladder.down[i] / downShare;
    ladder.up[i] = (1 - downAfter) * ladder.up[i] / upShare;
  }
}

double FadingAmplitude::weigh(double envelope, double noisePower, double markLevel, double looks, double runPieces) {
  // No envelope is that sure: a clean signal's edges through the filter, its
  // keying's own shape, would otherwise each read as an amplitude of its own.
  noisePower = std::max({noisePower, markLevel * markLevel * std::pow(10.0, -kSurestLookDb / 10), 1e-30});
  recenter(std::max(markLevel, std::sqrt(noisePower)));
  const double variance = noisePower / 2;  // of each quadrature
  // Each rung's log ratio of the envelope's likelihood under a tone of its
  // amplitude in the noise (Rice) to that under noise alone (Rayleigh), from
  // some rungs under the ladder's foot; then as shares of the best one's.
  // (log I0(u) from its series near zero and its asymptote above, whose
  // logarithm of u comes from one for the piece and one for each rung.)
  const double logScale = std::log(2 * kPi * std::max(envelope, 1e-300) * anchor_ / variance);
  double top = -1e300;
  for (size_t i = 0; i < likelihood_.size(); ++i) {
    const double amplitude = anchor_ * footOverAnchor_[i];
    const double u = envelope * amplitude / variance;
    const double logBessel = u < 3.75 ? std::log(1 + u * u / 4 + u * u * u * u / 64)
                                      : u - 0.5 * (logScale + footLog_[i]) + 1 / (8 * u);
    likelihood_[i] = looks * (logBessel - amplitude * amplitude / (2 * variance));
    top = std::max(top, likelihood_[i]);
  }
  for (double& likelihood : likelihood_) likelihood = std::exp(likelihood - top);
  // While the key is down: the full amplitude, or a share of it at an edge.
  const double fullWeight = 1 - kEdgeWeight * static_cast<double>(std::size(kEdgeRungs));
  for (size_t i = 0; i < full_.size(); ++i) {
    full_[i] = likelihood_[i + kLowestEdge];
    keyed_[i] = fullWeight * full_[i];
    for (int lower : kEdgeRungs) keyed_[i] += kEdgeWeight * likelihood_[i + kLowestEdge - lower];
  }
  for (Ladder& ladder : ladders_) {
    carryForward(ladder, runPieces);
    learn(ladder, top);
  }
  // The ladders weighed by how well each has lately foretold the envelope.
  const double steady = ladders_[0].logWeight, fading = ladders_[1].logWeight;
  const double better = std::max(steady, fading);
  const double steadyShare = std::exp(steady - better) / (std::exp(steady - better) + std::exp(fading - better));
  const double a = ladders_[0].evidence, b = ladders_[1].evidence, most = std::max(a, b);
  return most + std::log(steadyShare * std::exp(a - most) + (1 - steadyShare) * std::exp(b - most));
}

double FadingAmplitude::likeliestAmplitude() const {
  const Ladder& ladder = fadingShare() > 0.5 ? ladders_[1] : ladders_[0];
  const size_t best = static_cast<size_t>(std::max_element(ladder.down.begin(), ladder.down.end()) - ladder.down.begin());
  return anchor_ * rungOverAnchor_[best];
}

double FadingAmplitude::fadingShare() const {
  const double difference = std::clamp(ladders_[0].logWeight - ladders_[1].logWeight, -700.0, 700.0);
  return 1 / (1 + std::exp(difference));
}

}  // namespace tavrin
