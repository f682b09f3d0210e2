#include "cw/listen/front/signal_finder.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tavrin {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFollowHz = 100;            // how far the pitch is followed from where it was
constexpr double kOperatorHz = 40;           // a tone this near the sidetone pitch is the operator's
constexpr double kSameToneHz = 25;           // a peak this near the pitch followed is the same tone
constexpr double kSideLobeRatio = 0.06;      // ... when it is more than a sideband of a stronger one (-12 dB)
constexpr double kSpectrumSeconds = 0.16;    // at least this much audio per spectrum
constexpr double kFastSpectrumWeight = 0.35; // of each new spectrum in the fast average
constexpr double kSlowSpectrumSeconds = 2.0; // time constant of the slow average
constexpr double kLockRatio = 10.0;          // a tone this far over the median bin locks (10 dB)
constexpr size_t kSpectraBeforeLock = 6;     // ... once the average holds this many spectra
constexpr double kQuickLockRatio = 31.6;     // in two short spectra in a row (15 dB)
constexpr double kPresentRatio = 3.2;        // the line stays open while the tone stays this far (5 dB)
constexpr double kRivalSeconds = 3.0;        // a stronger tone elsewhere is taken after this long
constexpr double kRivalRatio = 2.0;          // ... when it is this much stronger (3 dB)
// A tone found beside the operator's pitch (near enough to share a narrow CW
// filter with it, about 300 Hz wide) is copied once it has been on this long
// with none come up at the pitch: until then it may be the neighbour of the
// station the operator tuned there, keying first.
constexpr double kNeighbourReachHz = 160;
constexpr double kElsewhereSeconds = 3.0;
// ... or as soon as it has stopped this long: an over shorter than the wait.
constexpr double kGoneSeconds = 0.5;

// FFTW's planner is not safe to call from several threads at once.
std::mutex& fftwPlannerLock() {
  static std::mutex lock;
  return lock;
}

// The strongest peak of `spectrum` whose top lies between bins low and high:
// the strongest bin there, climbed to the top of its hill; -1 when that top
// lies outside (the window only holds the skirt of a tone beside it) or is
// no stronger than the keying sidebands and window side lobes of the
// strongest tone anywhere.
int peakBetween(const std::vector<float>& spectrum, size_t low, size_t high) {
  if (low < 1 || high + 1 >= spectrum.size() || low > high) return -1;
  size_t best = low;
  for (size_t k = low; k <= high; ++k)
    if (spectrum[k] > spectrum[best]) best = k;
  while (best > 0 && spectrum[best - 1] > spectrum[best]) --best;
  while (best + 1 < spectrum.size() && spectrum[best + 1] > spectrum[best]) ++best;
  if (best < low || best > high) return -1;
  const float strongest = *std::max_element(spectrum.begin(), spectrum.end());
  return spectrum[best] >= kSideLobeRatio * strongest ? static_cast<int>(best) : -1;
}

size_t powerOfTwoAtLeast(double n) {
  size_t size = 256;
  while (static_cast<double>(size) < n) size *= 2;
  return size;
}

// The middle value of `values` (which it reorders), at least 1e-30.
double medianOf(std::vector<float>& values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return std::max(1e-30f, values[values.size() / 2]);
}

}  // namespace

// One real transform of a fixed length, with its buffers.
struct SignalFinder::Spectrum {
  explicit Spectrum(size_t size) {
    std::lock_guard<std::mutex> guard(fftwPlannerLock());
    in = fftwf_alloc_real(size);
    out = fftwf_alloc_complex(size / 2 + 1);
    plan = fftwf_plan_dft_r2c_1d(static_cast<int>(size), in, out, FFTW_ESTIMATE);
  }
  ~Spectrum() {
    std::lock_guard<std::mutex> guard(fftwPlannerLock());
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
  }
  double power(size_t k) const { return out[k][0] * out[k][0] + out[k][1] * out[k][1]; }

  float* in = nullptr;
  fftwf_complex* out = nullptr;
  fftwf_plan plan = nullptr;
};

SignalFinder::SignalFinder(double sampleRate, double operatorPitchHz)
    : rate_(sampleRate), operatorHz_(std::clamp<double>(operatorPitchHz, kLowestPitchHz, kHighestPitchHz)) {
  fftSize_ = powerOfTwoAtLeast(rate_ * kSpectrumSeconds);
  hop_ = fftSize_ / 2;
  quickSize_ = std::max<size_t>(256, fftSize_ / 4);
  quickWindow_.resize(quickSize_);
  for (size_t i = 0; i < quickSize_; ++i)
    quickWindow_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * kPi * i / quickSize_));
  recent_.assign(fftSize_, 0.0f);
  window_.resize(fftSize_);
  for (size_t i = 0; i < fftSize_; ++i) {
    window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * kPi * i / fftSize_));
    windowPower_ += window_[i] * window_[i];
  }
  binHz_ = rate_ / fftSize_;
  firstBin_ = static_cast<size_t>(std::ceil(kLowestPitchHz / binHz_));
  lastBin_ = static_cast<size_t>(std::floor(kHighestPitchHz / binHz_));
  fastAverage_.assign(fftSize_ / 2 + 1, 0.0f);
  slowAverage_.assign(fftSize_ / 2 + 1, 0.0f);
  full_ = new Spectrum(fftSize_);
  quick_ = new Spectrum(quickSize_);
  pitchHz_ = operatorHz_;
}

SignalFinder::~SignalFinder() {
  delete full_;
  delete quick_;
}

void SignalFinder::setOperatorPitch(double hz) {
  operatorHz_ = std::clamp<double>(hz, kLowestPitchHz, kHighestPitchHz);
}

bool SignalFinder::atOperatorPitch(double hz) const { return std::abs(hz - operatorHz_) <= kOperatorHz; }

FinderVerdict SignalFinder::feed(float sample, double channelHz) {
  FinderVerdict verdict;
  pitchHz_ = channelHz;
  recent_[recentPos_] = sample;
  recentPos_ = (recentPos_ + 1) % fftSize_;
  if (++sinceSpectrum_ == hop_) {
    sinceSpectrum_ = 0;
    search(verdict);
  }
  if (!locked_ && ++sinceQuick_ == quickSize_ / 2) {
    sinceQuick_ = 0;
    searchQuickly(verdict);
  }
  return verdict;
}

// The one-sided power density of the audio's noise from a median bin: the
// median of an averaged chi-square bin is a little under its mean.
double SignalFinder::densityOf(double median) const {
  double binPower = median / 0.85;
  return binPower / windowPower_ * 2.0 / rate_;
}

// The peak within the operator's window about the sidetone pitch, or -1.
int SignalFinder::operatorPeak(const std::vector<float>& spectrum) const {
  return peakBetween(spectrum, std::max(firstBin_, static_cast<size_t>(std::ceil((operatorHz_ - kOperatorHz) / binHz_))),
                     std::min(lastBin_, static_cast<size_t>(std::floor((operatorHz_ + kOperatorHz) / binHz_))));
}

size_t SignalFinder::strongestBetween(const std::vector<float>& spectrum, double lowHz, double highHz) const {
  size_t low = std::max(firstBin_, static_cast<size_t>(std::max(0.0, std::ceil(lowHz / binHz_))));
  size_t high = std::min(lastBin_, static_cast<size_t>(std::floor(highHz / binHz_)));
  size_t best = low;
  for (size_t k = low; k <= high; ++k)
    if (spectrum[k] > spectrum[best]) best = k;
  return best;
}

// The peak's frequency between bins, from the parabola through it and its neighbours.
double SignalFinder::peakHz(const std::vector<float>& spectrum, size_t k) const {
  double a = std::log(std::max(1e-30f, spectrum[k - 1]));
  double b = std::log(std::max(1e-30f, spectrum[k]));
  double c = std::log(std::max(1e-30f, spectrum[k + 1]));
  double denominator = a - 2 * b + c;
  double offset = denominator < 0 ? 0.5 * (a - c) / denominator : 0.0;
  return (static_cast<double>(k) + std::clamp(offset, -0.5, 0.5)) * binHz_;
}

// A new spectrum of the last fftSize samples into both averages; their medians.
SignalFinder::Medians SignalFinder::average() {
  for (size_t i = 0; i < fftSize_; ++i) full_->in[i] = recent_[(recentPos_ + i) % fftSize_] * window_[i];
  fftwf_execute(full_->plan);
  const double slowWeight = std::min(1.0, hop_ / rate_ / kSlowSpectrumSeconds);
  ++spectra_;
  for (size_t k = firstBin_; k <= lastBin_; ++k) {
    double power = full_->power(k);
    if (spectra_ == 1) {
      fastAverage_[k] = slowAverage_[k] = static_cast<float>(power);
    } else {
      fastAverage_[k] += static_cast<float>(kFastSpectrumWeight * (power - fastAverage_[k]));
      slowAverage_[k] += static_cast<float>(slowWeight * (power - slowAverage_[k]));
    }
  }
  std::vector<float> sorted(fastAverage_.begin() + firstBin_, fastAverage_.begin() + lastBin_ + 1);
  std::vector<float> slowSorted(slowAverage_.begin() + firstBin_, slowAverage_.begin() + lastBin_ + 1);
  return {medianOf(sorted), medianOf(slowSorted)};
}

// The bins from 50 to 200 Hz either side of the tone: the noise the filter
// lets through, whatever the receiver's passband does further off.
void SignalFinder::noiseBesideTone(FinderVerdict& verdict) const {
  std::vector<float> beside;
  for (size_t k = firstBin_; k <= lastBin_; ++k) {
    double off = std::abs(k * binHz_ - pitchHz_);
    if (off >= 50 && off <= 200) beside.push_back(slowAverage_[k]);
  }
  if (beside.empty()) return;
  verdict.besideKnown = true;
  verdict.besideDensity = densityOf(medianOf(beside));
}

void SignalFinder::search(FinderVerdict& verdict) {
  const Medians medians = average();
  verdict.spectrum = true;
  verdict.noiseDensity = densityOf(medians.slow);
  if (locked_) {
    noiseBesideTone(verdict);
    searchLocked(medians, verdict);
  } else {
    searchUnlocked(medians.fast, verdict);
  }
}

void SignalFinder::searchUnlocked(double median, FinderVerdict& verdict) {
  // The average must hold several spectra before a peak in it means a tone.
  if (spectra_ < kSpectraBeforeLock) return;
  // Near the sidetone pitch first, then anywhere in the range.
  int near = operatorPeak(fastAverage_);
  size_t bin = near >= 0 ? static_cast<size_t>(near) : firstBin_;
  if (fastAverage_[bin] < kLockRatio * median) bin = strongestBetween(fastAverage_, kLowestPitchHz, kHighestPitchHz);
  if (fastAverage_[bin] < kLockRatio * median) {
    candidateBin_ = -1;
    return;
  }
  // Two spectra in a row must agree: one loud burst of noise is not a tone.
  if (candidateBin_ < 0 || std::abs(static_cast<int>(bin) - candidateBin_) > 2) {
    candidateBin_ = static_cast<int>(bin);
    return;
  }
  lockOn(peakHz(fastAverage_, bin), verdict);
}

// Locked away from the operator's pitch: a tone that comes up there is taken
// at once (in two spectra in a row), whatever else is stronger.
bool SignalFinder::takeOperatorTone(double median, FinderVerdict& verdict) {
  int wanted = operatorPeak(fastAverage_);
  // (The tone followed, drifting into the window, is not another one.)
  if (wanted >= 0 && std::abs(wanted * binHz_ - pitchHz_) <= kSameToneHz) wanted = -1;
  if (wanted >= 0 && fastAverage_[wanted] >= kLockRatio * median) {
    if (candidateBin_ >= 0 && std::abs(wanted - candidateBin_) <= 2) {
      lockOn(peakHz(fastAverage_, wanted), verdict);
      return true;
    }
    candidateBin_ = wanted;
  } else {
    candidateBin_ = -1;
  }
  return false;
}

void SignalFinder::searchLocked(Medians medians, FinderVerdict& verdict) {
  const bool atOperator = atOperatorPitch(pitchHz_);
  if (!atOperator && takeOperatorTone(medians.fast, verdict)) return;
  // The tone followed is the hill the pitch stands on, not the strongest
  // near it: a neighbour a few tens of Hz away, louder while the tone pauses
  // between elements, never takes the channel over.
  const size_t own = hillTop(fastAverage_, pitchHz_);
  const size_t ownSlow = hillTop(slowAverage_, pitchHz_);
  const bool ownFast = fastAverage_[own] >= kLockRatio * medians.fast;
  const bool ownHeld = slowAverage_[ownSlow] >= kLockRatio * medians.slow;
  present_ = fastAverage_[own] >= kPresentRatio * medians.fast || slowAverage_[ownSlow] >= kPresentRatio * medians.slow;
  if (ownFast) {
    double hz = peakHz(fastAverage_, own);
    // Small errors are the phase tracker's; more than a bin and a half is the tone drifting.
    if (std::abs(hz - pitchHz_) > 1.5 * binHz_) followTo(hz, verdict);
  } else if (!ownHeld) {
    moveWithTone(medians.fast, atOperator, verdict);
  }
  waitElsewhere(heardInLatest(own, medians.fast), verdict);
  if (verdict.found) return;
  watchRival(medians.slow, ownSlow, atOperator, verdict);
}

// The top of the hill of `spectrum` the pitch stands on, climbed at most
// kSameToneHz either way: the tone itself, however near a louder one is.
size_t SignalFinder::hillTop(const std::vector<float>& spectrum, double hz) const {
  const double reach = kSameToneHz / binHz_;
  const double at = hz / binHz_;
  const size_t low = std::max(firstBin_, static_cast<size_t>(std::max(0.0, std::ceil(at - reach))));
  const size_t high = std::min(lastBin_, static_cast<size_t>(std::floor(at + reach)));
  size_t k = std::clamp(static_cast<size_t>(std::lround(at)), low, high);
  for (;;) {
    if (k > low && spectrum[k - 1] > spectrum[k] && (k + 1 > high || spectrum[k - 1] >= spectrum[k + 1])) --k;
    else if (k < high && spectrum[k + 1] > spectrum[k]) ++k;
    else return k;
  }
}

// The tone gone from its hill, even from the slow average: it has moved
// (the other station retuned), and the strongest tone within kFollowHz is
// where it went; from the operator's pitch only to a tone still there.
void SignalFinder::moveWithTone(double fastMedian, bool atOperator, FinderVerdict& verdict) {
  const size_t moved = strongestBetween(fastAverage_, pitchHz_ - kFollowHz, pitchHz_ + kFollowHz);
  if (fastAverage_[moved] < kLockRatio * fastMedian) return;
  const double hz = peakHz(fastAverage_, moved);
  if (atOperator && !atOperatorPitch(hz)) return;
  followTo(hz, verdict);
}

void SignalFinder::followTo(double hz, FinderVerdict& verdict) {
  pitchHz_ = hz;
  verdict.follow = true;
  verdict.followHz = hz;
}

// The operator's own tone is never left for another: while it pauses (the
// other station listening) a neighbour does not take the line.
void SignalFinder::watchRival(double slowMedian, size_t ownSlow, bool atOperator, FinderVerdict& verdict) {
  size_t rival = strongestBetween(slowAverage_, kLowestPitchHz, kHighestPitchHz);
  double rivalHz = rival * binHz_;
  if (!atOperator && std::abs(rivalHz - pitchHz_) > kFollowHz && slowAverage_[rival] > kRivalRatio * slowAverage_[ownSlow] &&
      slowAverage_[rival] >= kLockRatio * slowMedian) {
    rivalSeconds_ += hop_ / rate_;
    if (rivalSeconds_ >= kRivalSeconds) {
      rivalSeconds_ = 0;
      lockOn(peakHz(slowAverage_, rival), verdict);
    }
  } else {
    rivalSeconds_ = 0;
  }
}

// A strong tone stands far above every other bin of one short spectrum.
void SignalFinder::searchQuickly(FinderVerdict& verdict) {
  for (size_t i = 0; i < quickSize_; ++i)
    quick_->in[i] = recent_[(recentPos_ + fftSize_ - quickSize_ + i) % fftSize_] * quickWindow_[i];
  fftwf_execute(quick_->plan);
  const double quickBinHz = rate_ / quickSize_;
  size_t low = static_cast<size_t>(std::ceil(kLowestPitchHz / quickBinHz));
  size_t high = static_cast<size_t>(std::floor(kHighestPitchHz / quickBinHz));
  std::vector<float> power(high - low + 1);
  for (size_t k = low; k <= high; ++k) power[k - low] = static_cast<float>(quick_->power(k));
  size_t best = static_cast<size_t>(std::max_element(power.begin(), power.end()) - power.begin());
  std::vector<float> sorted = power;
  double median = medianOf(sorted);
  // A tone near the sidetone pitch first.
  const double nearLowHz = std::max(operatorHz_ - kOperatorHz, low * quickBinHz);
  const double nearHighHz = std::min(operatorHz_ + kOperatorHz, high * quickBinHz);
  int nearBest = peakBetween(power, static_cast<size_t>(std::ceil(nearLowHz / quickBinHz)) - low,
                             static_cast<size_t>(std::floor(nearHighHz / quickBinHz)) - low);
  if (nearBest >= 0 && power[nearBest] >= kQuickLockRatio * median) best = static_cast<size_t>(nearBest);
  if (power[best] < kQuickLockRatio * median || best == 0 || best + 1 >= power.size()) {
    quickCandidate_ = -1;
    return;
  }
  if (quickCandidate_ < 0 || std::abs(static_cast<int>(best) - quickCandidate_) > 1) {
    quickCandidate_ = static_cast<int>(best);
    return;
  }
  double a = std::log(std::max(1e-30f, power[best - 1]));
  double b = std::log(power[best]);
  double c = std::log(std::max(1e-30f, power[best + 1]));
  double denominator = a - 2 * b + c;
  double offset = denominator < 0 ? std::clamp(0.5 * (a - c) / denominator, -0.5, 0.5) : 0.0;
  lockOn((low + best + offset) * quickBinHz, verdict);
}

void SignalFinder::lockOn(double hz, FinderVerdict& verdict) {
  locked_ = present_ = true;
  rivalSeconds_ = waitedSeconds_ = quietSeconds_ = 0;
  candidateBin_ = quickCandidate_ = -1;
  pitchHz_ = hz;
  waiting_ = !atOperatorPitch(hz) && std::abs(hz - operatorHz_) <= kNeighbourReachHz;
  if (waiting_) {
    followTo(hz, verdict);  // the channel shows the pitch, but copies nothing yet
  } else {
    verdict.found = true;
    verdict.foundHz = hz;
  }
}

// Whether the newest spectrum alone (not the averages) holds the tone at
// bin `k`: it sounded within the last window.
bool SignalFinder::heardInLatest(size_t k, double fastMedian) const {
  double power = 0;
  for (size_t i = std::max(firstBin_, k - 1); i <= std::min(lastBin_, k + 1); ++i) power = std::max(power, full_->power(i));
  return power >= kLockRatio * fastMedian;
}

// A tone beside the operator's pitch has been on long enough, or has
// ended its over, with none come up there: it is the one to copy, from the
// audio kept of its start.
void SignalFinder::waitElsewhere(bool heard, FinderVerdict& verdict) {
  if (!waiting_) return;
  const double hopSeconds = hop_ / rate_;
  waitedSeconds_ += hopSeconds;  // (never longer than the audio kept of its start)
  quietSeconds_ = heard ? 0 : quietSeconds_ + hopSeconds;
  if (waitedSeconds_ < kElsewhereSeconds && quietSeconds_ < kGoneSeconds) return;
  waiting_ = false;
  verdict.follow = false;
  verdict.found = verdict.fromItsStart = true;
  verdict.foundHz = pitchHz_;
  verdict.unheardSeconds = quietSeconds_;
}

}  // namespace tavrin
