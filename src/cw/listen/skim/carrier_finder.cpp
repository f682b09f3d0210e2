#include "cw/listen/skim/carrier_finder.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tavrin {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFloorFallSeconds = 0.4;   // the floor follows a quieter bin this quickly
constexpr double kFloorRiseSeconds = 8;     // ... and a louder one this slowly
constexpr double kPeakFallDbPerSecond = 10; // the key-down power held fades this fast
constexpr double kRecentFallDbPerSecond = 40;  // ... and held for the moment, this fast
constexpr double kCountKept = 0.85;         // of the count of spectra over the threshold, per spectrum
constexpr double kCountNeeded = 2.2;        // about three of the recent spectra
constexpr double kCountGone = 0.1;          // ... and none for a good while
constexpr double kHillHz = 55;              // a carrier is the top of the spectrum this far each side
constexpr double kNeighbourhoodHz = 150;    // ... and no side lobe of a signal this near
constexpr double kSideLobeDb = 35;          // ... this much stronger
// Where the floor settles in plain noise, under the noise's mean power
// (measured: white noise at every rate).
constexpr double kFloorUnderMeanDb = 5.4;
// Hann's equivalent noise bandwidth, in bins.
constexpr double kHannBins = 1.5;
constexpr double kBesideFromHz = 60;  // the noise beside a carrier is taken this far from it
constexpr double kBesideToHz = 200;   // ... to this far

std::mutex& plannerLock() {
  static std::mutex lock;
  return lock;
}

size_t powerOfTwoNear(double n) {
  size_t size = 64;
  while (static_cast<double>(size) * 1.41 < n) size *= 2;
  return size;
}

}  // namespace

struct CarrierFinder::State {
  explicit State(const CarrierFinderSettings& settings);
  ~State();
  void spectrum(std::vector<Carrier>& carriers);
  void follow(size_t j, double power, double smoothed);
  double noiseMean(size_t j) const { return floor[j] * floorToMean; }
  double noiseBeside(size_t j) const;
  bool isCarrier(size_t j) const;
  Carrier carrierAt(size_t j) const;
  size_t indexNear(double hz) const;

  double rate;
  size_t size, hop;
  double binHz;
  double threshold;
  std::vector<Complex> recent;  // a ring of the last `size` samples
  size_t recentPos = 0, sinceSpectrum = 0;
  size_t filled = 0;
  std::vector<float> window;
  double coherentGain = 0;
  fftwf_complex* in = nullptr;
  fftwf_complex* out = nullptr;
  fftwf_plan plan = nullptr;
  // The bins searched, lowest frequency first, and each one's figures.
  int firstBin;  // signed bin number of the first
  std::vector<double> floor, peak, count;
  std::vector<double> recentPeak;  // the key-down power held only a moment: whether it is still keying
  std::vector<int64_t> since;  // per bin: where its present run over the threshold began
  int64_t fedAt = 0;           // the sample at the end of the spectrum being worked
  bool started = false;
  double fallStep, riseStep, peakKept, recentKept;
  size_t neighbourhoodBins;
  size_t hillBins;
  double floorToMean;
  std::vector<double> power;  // of the newest spectrum
};

CarrierFinder::State::State(const CarrierFinderSettings& settings) : rate(settings.sampleRate) {
  size = powerOfTwoNear(rate / settings.binHz);
  hop = size / 2;
  binHz = rate / static_cast<double>(size);
  threshold = std::pow(10.0, settings.thresholdDb / 10);
  recent.assign(size, Complex(0, 0));
  window.resize(size);
  for (size_t i = 0; i < size; ++i) {
    window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / static_cast<double>(size)));
    coherentGain += window[i];
  }
  firstBin = static_cast<int>(std::ceil(settings.lowestHz / binHz));
  const int lastBin = static_cast<int>(std::floor(settings.highestHz / binHz));
  const size_t bins = lastBin >= firstBin ? static_cast<size_t>(lastBin - firstBin + 1) : 0;
  floor.assign(bins, 0);
  peak.assign(bins, 0);
  count.assign(bins, 0);
  recentPeak.assign(bins, 0);
  since.assign(bins, 0);
  power.assign(bins, 0);
  floorToMean = std::pow(10.0, kFloorUnderMeanDb / 10);
  const double frameSeconds = static_cast<double>(hop) / rate;
  fallStep = 1 - std::exp(-frameSeconds / kFloorFallSeconds);
  riseStep = 1 - std::exp(-frameSeconds / kFloorRiseSeconds);
  peakKept = std::pow(10.0, -kPeakFallDbPerSecond * frameSeconds / 10);
  recentKept = std::pow(10.0, -kRecentFallDbPerSecond * frameSeconds / 10);
  neighbourhoodBins = static_cast<size_t>(std::lround(kNeighbourhoodHz / binHz));
  hillBins = std::max<size_t>(2, static_cast<size_t>(std::lround(kHillHz / binHz)));
  std::lock_guard<std::mutex> lock(plannerLock());
  in = fftwf_alloc_complex(size);
  out = fftwf_alloc_complex(size);
  plan = fftwf_plan_dft_1d(static_cast<int>(size), in, out, FFTW_FORWARD, FFTW_ESTIMATE);
}

CarrierFinder::State::~State() {
  std::lock_guard<std::mutex> lock(plannerLock());
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}

// The floor moves in decibels, down quickly and up slowly; the key-down
// power is held and let fade; the count says how many recent spectra stood
// over the threshold.
void CarrierFinder::State::follow(size_t j, double power, double smoothed) {
  power = std::max(power, 1e-30);
  smoothed = std::max(smoothed, 1e-30);
  if (!started) floor[j] = smoothed;
  const double step = std::log(smoothed / floor[j]);
  floor[j] *= std::exp(step * (step < 0 ? fallStep : riseStep));
  peak[j] = std::max(power, peak[j] * peakKept);
  recentPeak[j] = std::max(power, recentPeak[j] * recentKept);
  const bool over = power > threshold * noiseMean(j);
  if (over && count[j] < kCountGone) since[j] = fedAt;
  count[j] = count[j] * kCountKept + (over ? 1 : 0);
}

bool CarrierFinder::State::isCarrier(size_t j) const {
  if (count[j] < kCountNeeded || peak[j] < threshold * noiseMean(j)) return false;
  const size_t hill = hillBins;
  const size_t low = j >= neighbourhoodBins ? j - neighbourhoodBins : 0;
  const size_t high = std::min(peak.size() - 1, j + neighbourhoodBins);
  double strongest = 0;
  for (size_t k = low; k <= high; ++k) {
    strongest = std::max(strongest, peak[k]);
    const size_t apart = k > j ? k - j : j - k;
    if (apart == 0 || apart > hill) continue;
    // The top of its hill; of two equal bins the lower.
    if (peak[k] > peak[j] || (peak[k] == peak[j] && k < j)) return false;
  }
  return peak[j] * std::pow(10.0, kSideLobeDb / 10) >= strongest;
}

// The mean noise beside a carrier: the median floor of the bins 60 to 200 Hz
// either side (a keyed carrier lifts its own bins' floor; a neighbour lifts
// a few of these).
double CarrierFinder::State::noiseBeside(size_t j) const {
  const long nearBins = std::lround(kBesideFromHz / binHz), farBins = std::lround(kBesideToHz / binHz);
  std::vector<double> beside;
  for (long d = nearBins; d <= farBins; ++d)
    for (long k : {static_cast<long>(j) - d, static_cast<long>(j) + d})
      if (k >= 0 && k < static_cast<long>(floor.size())) beside.push_back(noiseMean(static_cast<size_t>(k)));
  if (beside.empty()) return noiseMean(j);
  std::nth_element(beside.begin(), beside.begin() + static_cast<long>(beside.size() / 2), beside.end());
  return std::min(beside[beside.size() / 2], noiseMean(j));
}

Carrier CarrierFinder::State::carrierAt(size_t j) const {
  double offset = 0;
  if (j > 0 && j + 1 < peak.size()) {
    const double a = std::log(peak[j - 1]), b = std::log(peak[j]), c = std::log(peak[j + 1]);
    const double curvature = a - 2 * b + c;
    if (curvature < 0) offset = std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5);
  }
  const double noise = noiseBeside(j);
  const double perBinDb = 10 * std::log10(peak[j] / noise);
  const double to2500 = 10 * std::log10(kHannBins * binHz / 2500);
  // A bin's mean noise is the input's per-sample noise power times the
  // window's noise bandwidth over its length; per hertz, over the rate.
  const double perSample = noise * static_cast<double>(size) / kHannBins;
  return {(firstBin + static_cast<double>(j) + offset) * binHz, static_cast<float>(perBinDb + to2500), since[j],
          perSample / rate};
}

void CarrierFinder::State::spectrum(std::vector<Carrier>& carriers) {
  for (size_t i = 0; i < size; ++i) {
    const Complex x = recent[(recentPos + i) % size] * window[i];
    in[i][0] = x.real();
    in[i][1] = x.imag();
  }
  fftwf_execute(plan);
  const double scale = 1.0 / (coherentGain * coherentGain);
  const int n = static_cast<int>(size);
  for (size_t j = 0; j < floor.size(); ++j) {
    const size_t k = static_cast<size_t>(((firstBin + static_cast<int>(j)) % n + n) % n);
    power[j] = (out[k][0] * out[k][0] + out[k][1] * out[k][1]) * scale;
  }
  // The floor follows the bins' power smoothed over their neighbours, which
  // steadies it in noise.
  for (size_t j = 0; j < floor.size(); ++j) {
    const double left = power[j > 0 ? j - 1 : j], right = power[j + 1 < power.size() ? j + 1 : j];
    follow(j, power[j], (left + power[j] + right) / 3);
  }
  started = true;
  carriers.clear();
  for (size_t j = 0; j < floor.size(); ++j)
    if (isCarrier(j)) carriers.push_back(carrierAt(j));
}

size_t CarrierFinder::State::indexNear(double hz) const {
  const long j = std::lround(hz / binHz) - firstBin;
  return static_cast<size_t>(std::clamp<long>(j, 0, static_cast<long>(floor.size()) - 1));
}

CarrierFinder::CarrierFinder(const CarrierFinderSettings& settings) : state_(std::make_unique<State>(settings)) {}

CarrierFinder::~CarrierFinder() = default;

bool CarrierFinder::process(const Complex* samples, size_t count) {
  State& s = *state_;
  bool made = false;
  for (size_t i = 0; i < count; ++i) {
    s.recent[s.recentPos] = samples[i];
    s.recentPos = (s.recentPos + 1) % s.size;
    s.filled = std::min(s.size, s.filled + 1);
    ++fed_;
    if (++s.sinceSpectrum < s.hop || s.filled < s.size || s.floor.empty()) continue;
    s.sinceSpectrum = 0;
    s.fedAt = fed_;
    s.spectrum(carriers_);
    made = true;
  }
  return made;
}

double CarrierFinder::binHz() const { return state_->binHz; }

int64_t CarrierFinder::spectrumSamples() const { return static_cast<int64_t>(state_->size); }

double CarrierFinder::floorAt(double hz) const {
  return state_->floor.empty() ? 0 : state_->floor[state_->indexNear(hz)];
}

double CarrierFinder::peakAt(double hz) const {
  return state_->peak.empty() ? 0 : state_->peak[state_->indexNear(hz)];
}

}  // namespace tavrin

namespace tavrin {

double CarrierFinder::overNoiseDb(double hz) const {
  const State& s = *state_;
  if (s.floor.empty()) return 0;
  const size_t j = s.indexNear(hz);
  double best = 0;
  for (size_t k = j > 0 ? j - 1 : j; k <= std::min(s.floor.size() - 1, j + 1); ++k)
    best = std::max(best, s.recentPeak[k] / s.noiseBeside(k));
  return 10 * std::log10(std::max(best, 1e-30));
}

}  // namespace tavrin
