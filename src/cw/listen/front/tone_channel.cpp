#include "cw/listen/front/tone_channel.h"

#include <algorithm>
#include <cmath>

#include <liquid/liquid.h>

namespace tavrin {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBasebandHz = 1000;  // the rate after mixing down, near enough
// Reading the audio kept again, the pitch the finder has just measured moves
// at most this far at a mark's end: what sounded before the tone (a
// neighbour's leak, noise) crosses the line as "marks" whose phase turns
// fast, and would pull the channel off it.
constexpr double kLargestStepAgainHz = 3;

}  // namespace

ToneChannel::ToneChannel(const ToneChannelSettings& settings)
    : rate_(settings.sampleRate),
      decimation_(std::max(2, static_cast<int>(std::lround(rate_ / kBasebandHz)))),
      lowestHz_(settings.lowestPitchHz),
      highestHz_(settings.highestPitchHz),
      pitchHz_(settings.pitchHz),
      staged_(decimation_),
      mixed_(decimation_),
      baseband_(rate_ / decimation_, settings.startWpm) {
  oscillator_ = nco_crcf_create(LIQUID_NCO);
  decimator_ = firdecim_crcf_create_kaiser(decimation_, 3, 60.0f);
  firdecim_crcf_set_scale(decimator_, 1.0f / decimation_);
  follow(pitchHz_);
  if (settings.keepSeconds > 0) {
    kept_.assign(static_cast<size_t>(settings.keepSeconds * rate_) / decimation_ * decimation_ + decimation_, 0.0f);
    keptCut_.assign(kept_.size(), 0);
  }
}

ToneChannel::~ToneChannel() {
  firdecim_crcf_destroy(decimator_);
  nco_crcf_destroy(oscillator_);
}

void ToneChannel::follow(double hz) {
  pitchHz_ = hz;
  nco_crcf_set_frequency(oscillator_, static_cast<float>(2 * kPi * hz / rate_));
}

void ToneChannel::moveTo(double hz) {
  follow(hz);
  firdecim_crcf_reset(decimator_);
  baseband_.restart();
}

ToneChannel::Complex ToneChannel::mixDown(Complex* block, Complex* mixed) {
  nco_crcf_mix_block_down(oscillator_, block, mixed, static_cast<unsigned>(decimation_));
  Complex y;
  firdecim_crcf_execute(decimator_, mixed, &y);
  return y;
}

void ToneChannel::pushBaseband(Complex y, int64_t stamp, std::vector<LevelChange>& changes, bool cut,
                               double largestStepHz) {
  if (std::optional<double> offHz = baseband_.push(y, stamp, changes, cut))
    follow(std::clamp(pitchHz_ + std::clamp(*offHz, -largestStepHz, largestStepHz), lowestHz_, highestHz_));
}

void ToneChannel::feed(float sample, bool cut, std::vector<LevelChange>& changes) {
  if (!kept_.empty()) {
    kept_[keptPos_] = sample;
    keptCut_[keptPos_] = cut;
    keptPos_ = (keptPos_ + 1) % kept_.size();
  }
  staged_[stagedCount_++] = Complex(sample, 0.0f);
  stagedCut_ = stagedCut_ || cut;
  ++fed_;
  if (stagedCount_ < staged_.size()) return;
  stagedCount_ = 0;
  pushBaseband(mixDown(staged_.data(), mixed_.data()), fed_, changes, stagedCut_);
  stagedCut_ = false;
}

// The kept audio from `start` on (a ring position), `count` samples in whole
// blocks, mixed down and decimated.
std::vector<ToneChannel::Complex> ToneChannel::basebandOfKept(size_t start, size_t count) {
  const size_t ring = kept_.size();
  std::vector<Complex> out;
  std::vector<Complex> block(decimation_), mixed(decimation_);
  for (size_t n = 0; n < count; n += decimation_) {
    for (int i = 0; i < decimation_; ++i) block[i] = Complex(kept_[(start + n + i) % ring], 0.0f);
    out.push_back(mixDown(block.data(), mixed.data()));
  }
  return out;
}

// Runs `count` samples kept, ending `before` samples ago, through the
// freshly tuned filters and takes the mark level from the tone in them, so
// that the levels are right from the first element read.
void ToneChannel::primeFromKept(size_t count, size_t before) {
  const size_t ring = kept_.size();
  const int64_t kept = std::min<int64_t>(fed_ - static_cast<int64_t>(stagedCount_), static_cast<int64_t>(ring - decimation_));
  before = std::min<size_t>(before, static_cast<size_t>(std::max<int64_t>(0, kept))) / decimation_ * decimation_;
  count = std::min<size_t>(count, static_cast<size_t>(std::max<int64_t>(0, kept)) - before) / decimation_ * decimation_;
  const size_t end = (keptPos_ + 2 * ring - stagedCount_ - before) % ring;  // past the last sample mixed
  const size_t start = (end + ring - count) % ring;
  baseband_.prime(basebandOfKept(start, count));
}

// The audio kept from before (back to the line's last change) is read now,
// through the whole path, each change stamped with the sample it belongs
// to.  The oscillator is set back so that it comes out where it was, in
// phase with what follows.
void ToneChannel::readKeptAgain(size_t primeSamples, size_t primeBefore, size_t mostSamples,
                                std::vector<LevelChange>& changes) {
  if (kept_.empty()) return;
  const size_t ring = kept_.size();
  const int64_t kept = static_cast<int64_t>(std::min(ring - decimation_, mostSamples));
  int64_t first = std::max<int64_t>(fed_ - static_cast<int64_t>(stagedCount_) - kept, baseband_.lastChangeStamp());
  first = std::max<int64_t>(0, first);
  int64_t mixedEnd = fed_ - static_cast<int64_t>(stagedCount_);
  first += (mixedEnd - first) % decimation_;  // whole blocks, ending where mixing stands
  const size_t count = static_cast<size_t>(std::max<int64_t>(0, mixedEnd - first));
  const float phase = nco_crcf_get_phase(oscillator_);
  const double step = 2 * kPi * pitchHz_ / rate_;
  primeFromKept(primeSamples, primeBefore);
  // Levels kept from the priming, the filters started afresh.
  const bool known = baseband_.levelsKnown();
  moveTo(pitchHz_);
  nco_crcf_set_phase(oscillator_, static_cast<float>(std::remainder(phase - step * count, 2 * kPi)));
  baseband_.setLevelsKnown(known);
  baseband_.stepBack(static_cast<int64_t>(count / decimation_));
  const size_t end = (keptPos_ + ring - stagedCount_) % ring;
  const size_t start = (end + ring - count) % ring;
  std::vector<Complex> block(decimation_), mixed(decimation_);
  for (size_t n = 0; n < count; n += decimation_) {
    bool cut = false;  // what the blanker cut out is no evidence the second time either
    for (int i = 0; i < decimation_; ++i) {
      block[i] = Complex(kept_[(start + n + i) % ring], 0.0f);
      cut = cut || keptCut_[(start + n + i) % ring];
    }
    pushBaseband(mixDown(block.data(), mixed.data()), first + static_cast<int64_t>(n) + decimation_, changes, cut,
                 kLargestStepAgainHz);
  }
}

int64_t ToneChannel::latencySamples() const {
  // The decimator's delay (3 output samples), then the baseband's own.
  double baseband = 3 + baseband_.latencySamples();
  return static_cast<int64_t>(std::lround(baseband * decimation_));
}

ToneFigures ToneChannel::figures() const {
  ToneFigures f = baseband_.figures();
  f.pitchHz = static_cast<float>(pitchHz_);
  return f;
}

}  // namespace tavrin
