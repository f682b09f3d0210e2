#include "cw/listen/front/tone_detector.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <mutex>

#include <liquid/liquid.h>

#include "cw/listen/front/speed_estimate.h"

namespace tavrin {

namespace {

using Complex = std::complex<float>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kLowestPitchHz = 300;
constexpr double kHighestPitchHz = 1200;
constexpr double kFollowHz = 100;            // how far the pitch is followed from where it was
constexpr double kOperatorHz = 60;           // a tone this near the sidetone pitch is the operator's
constexpr double kSameToneHz = 25;           // a peak this near the pitch followed is the same tone
constexpr double kSideLobeRatio = 0.06;      // ... when it is more than a sideband of a stronger one (-12 dB)
constexpr double kBasebandHz = 1000;         // the rate after mixing down, near enough
constexpr double kSpectrumSeconds = 0.16;    // at least this much audio per spectrum
constexpr double kFastSpectrumWeight = 0.35; // of each new spectrum in the fast average
constexpr double kSlowSpectrumSeconds = 2.0; // time constant of the slow average
constexpr double kLockRatio = 10.0;          // a tone this far over the median bin locks (10 dB)
constexpr size_t kSpectraBeforeLock = 6;     // ... once the average holds this many spectra
constexpr double kQuickLockRatio = 31.6;     // in two short spectra in a row (15 dB)
constexpr double kPresentRatio = 3.2;        // the line stays open while the tone stays this far (5 dB)
constexpr double kRivalSeconds = 3.0;        // a stronger tone elsewhere is taken after this long
constexpr double kRivalRatio = 2.0;          // ... when it is this much stronger (3 dB)
constexpr double kMatchedDots = 0.8;         // the box filter's length, in dots
constexpr double kLongestFilterSeconds = 0.045;
constexpr double kLatencySeconds = 0.041;    // the line's lag behind the audio, less a margin for edges and noise
constexpr double kHoldDots = 0.3;            // the glitch filter's hold, as far as the lag allows
constexpr double kNoiseSeconds = 0.3;        // time constant of the noise floor
constexpr double kReplaySeconds = 1.0;       // audio kept before a lock, read once the tone is found
constexpr double kReleaseSeconds = 0.7;      // the mark level's fall while the signal fades
constexpr double kMarkPeakWeight = 0.3;      // of each decided mark's peak in the mark level
constexpr double kPeakToLevel = 0.9;         // the peak in noise stands a little above the level
constexpr double kClearPeakRatio = 8;        // ... when it stands clear of the noise (in weak signals it is mostly noise)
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
constexpr double kFloorOverSpectrum = 1.6;   // the noise floor is never above this x the spectrum's
constexpr double kFloorOverBeside = 1.25;    // ... nor above this x that beside the tone
constexpr double kHysteresis = 0.05;         // of the amplitude, each way
constexpr double kFalseMarkRatio = 2.2;      // the threshold never drops below this x the floor
constexpr double kMuchFaster = 0.6;          // a short look's unit this far under the filter's dot is taken
constexpr double kClearShortLook = 20;       // ... when the marks stand this far over its noise (13 dB)
constexpr double kShortLookFit = 0.8;        // ... and its periods fit the unit this well
constexpr double kShortLookFitMargin = 0.05; // ... and this much better than the line's fit
constexpr double kLightFistFit = 0.9;        // the line's periods fit this well: its marks' dot is believed
constexpr double kLightestMark = 0.6;        // ... down to this share of the unit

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

}  // namespace

struct ToneDetector::State {
  explicit State(const ToneDetectorSettings& settings);
  ~State();

  void feed(float sample, std::vector<LevelChange>& changes);
  void searchSpectrum();
  void searchQuickly();
  void lockOn(double hz);
  void prime(size_t count);
  void basebandSample(Complex y, std::vector<LevelChange>& changes);
  void replayBeforeLock(std::vector<LevelChange>& changes);
  void noteEvidence(double envelope);
  int64_t stamp() const { return replayStamp >= 0 ? replayStamp : fed; }
  void retune(double hz, bool fresh);
  void setFilterLength();
  void noteMark(int64_t lengthSamples);
  void lookThroughShortFilter(double amplitude);
  double shortLookClearness() const;
  double noiseEnvelopeFromSpectrum(double median) const;
  // The peak within the operator's window about the sidetone pitch, or -1.
  int operatorPeak(const std::vector<float>& spectrum) const {
    return peakBetween(spectrum, std::max(firstBin, static_cast<size_t>(std::ceil((startPitch - kOperatorHz) / binHz))),
                       std::min(lastBin, static_cast<size_t>(std::floor((startPitch + kOperatorHz) / binHz))));
  }
  bool lineMayOpen() const { return locked && present; }
  int holdSamples() const;
  int hysteresisDelay() const { return static_cast<int>(std::lround(2 * kHysteresis * filterLength)); }

  // Input and mixing.
  double rate;
  int decimation;
  double basebandRate;
  std::vector<Complex> staged;
  std::vector<Complex> mixed;
  size_t stagedCount = 0;
  nco_crcf oscillator = nullptr;
  firdecim_crcf decimator = nullptr;
  int64_t fed = 0;
  int64_t basebandCount = 0;

  // Pitch search.
  size_t fftSize;
  size_t hop;
  std::vector<float> recent;  // the last fftSize samples, a ring
  size_t recentPos = 0;
  size_t sinceSpectrum = 0;
  std::vector<float> window;
  float* fftIn = nullptr;
  fftwf_complex* fftOut = nullptr;
  fftwf_plan plan = nullptr;
  // A short spectrum, only until the first lock: a strong tone is found in
  // a fraction of its first mark.
  size_t quickSize;
  size_t sinceQuick = 0;
  float* quickIn = nullptr;
  fftwf_complex* quickOut = nullptr;
  fftwf_plan quickPlan = nullptr;
  std::vector<float> quickWindow;
  int quickCandidate = -1;
  std::vector<float> fastAverage, slowAverage;
  size_t spectra = 0;
  size_t firstBin, lastBin;
  double binHz;
  double windowPower;  // sum of the squared window
  double startPitch;
  bool locked = false;
  bool present = false;
  double pitchHz;
  int candidateBin = -1;
  double rivalSeconds = 0;
  double noiseFromSpectrum = 0;  // the floor the envelope should show, from the median bin
  double noiseBesideTone = 0;    // the same from the bins beside the tone only

  // Matched filter and envelope.
  firfilt_crcf matched = nullptr;
  int filterLength = 0;
  std::vector<Complex> history;  // the last baseband samples, a ring
  std::vector<float> pastEnvelope;  // the envelope of the same samples
  int64_t run = 0;                  // samples the comparator has stayed at runLevel
  int runLevel = 0;
  size_t historyPos = 0;
  Complex previous{0, 0};
  Complex phaseDrift{0, 0};

  // The audio before the lock, read again once the tone is found.
  std::vector<float> replay;  // a ring
  size_t replayPos = 0;
  int64_t replayStamp = -1;   // while it is read: the sample being read
  bool lockPending = false;

  // Soft evidence: a mark's log-likelihood ratio, a piece a few milliseconds.
  std::vector<MarkEvidence> evidence;
  int evidenceStep = 1;
  int sinceEvidence = 0;
  int64_t lastEvidenceStamp = -1;
  double peakHold = 0;
  double markPeak = 0;       // the envelope's peak in the mark the line is at       // the envelope's peak over the last few dots, for the mark level's release
  double peakHoldDecay = 1;
  // The envelope's mean power in each piece of the last second, a ring: the
  // mark level the evidence assumes follows a fading signal from the
  // loudest of them.
  std::vector<float> recentPower;
  size_t recentPowerPos = 0;
  size_t recentPowerKept = 0;      // pieces since the tone was found
  double piecePower = 0;           // summed over the piece being gathered
  double fadeSquare = 0;           // the mean square of the two levels' difference, dB
  int64_t fadeLooks = 0;
  double localAmplitude() const;

  // Levels and the line.
  double noise = 0;
  double mark = 0;
  double noisePower = 0;
  double markPower = 0;
  double recentPeak = 0;
  double peakDecay = 1;
  bool levelsKnown = false;
  int comparator = 0;
  int line = 0;
  int64_t pendingSince = 0;  // baseband samples the comparator has disagreed with the line
  int64_t lineSince = 0;     // baseband sample of the line's last change
  int64_t lastChangeStamp = 0;  // the sample stamped on the line's last change

  // Speed.
  double dotSamples;  // baseband samples per dot
  DotEstimate speed{1};
  MarkPeriods periods;  // of the line's marks, in baseband samples
  // A second look through a filter half as long, only for the speed: the
  // gaps of a sender much faster than the matched filter are filled in on
  // the line, whose marks then never tell that speed; they show in this one.
  int shortLevel = 0;
  int64_t shortPending = 0;
  MarkPeriods shortPeriods;
};

ToneDetector::State::State(const ToneDetectorSettings& settings)
    : rate(std::clamp(settings.sampleRate, 4000.0, 192000.0)) {
  decimation = std::max(2, static_cast<int>(std::lround(rate / kBasebandHz)));
  basebandRate = rate / decimation;
  peakDecay = std::pow(0.5, 10.0 / basebandRate);
  peakHoldDecay = std::pow(0.5, 1.0 / basebandRate);  // halves in a second
  staged.resize(decimation);
  mixed.resize(decimation);
  oscillator = nco_crcf_create(LIQUID_NCO);
  decimator = firdecim_crcf_create_kaiser(decimation, 3, 60.0f);
  firdecim_crcf_set_scale(decimator, 1.0f / decimation);

  fftSize = powerOfTwoAtLeast(rate * kSpectrumSeconds);
  hop = fftSize / 2;
  quickSize = std::max<size_t>(256, fftSize / 4);
  quickWindow.resize(quickSize);
  for (size_t i = 0; i < quickSize; ++i) quickWindow[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * kPi * i / quickSize));
  recent.assign(fftSize, 0.0f);
  window.resize(fftSize);
  windowPower = 0;
  for (size_t i = 0; i < fftSize; ++i) {
    window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * kPi * i / fftSize));
    windowPower += window[i] * window[i];
  }
  binHz = rate / fftSize;
  firstBin = static_cast<size_t>(std::ceil(kLowestPitchHz / binHz));
  lastBin = static_cast<size_t>(std::floor(kHighestPitchHz / binHz));
  fastAverage.assign(fftSize / 2 + 1, 0.0f);
  slowAverage.assign(fftSize / 2 + 1, 0.0f);
  {
    std::lock_guard<std::mutex> guard(fftwPlannerLock());
    fftIn = fftwf_alloc_real(fftSize);
    fftOut = fftwf_alloc_complex(fftSize / 2 + 1);
    plan = fftwf_plan_dft_r2c_1d(static_cast<int>(fftSize), fftIn, fftOut, FFTW_ESTIMATE);
    quickIn = fftwf_alloc_real(quickSize);
    quickOut = fftwf_alloc_complex(quickSize / 2 + 1);
    quickPlan = fftwf_plan_dft_r2c_1d(static_cast<int>(quickSize), quickIn, quickOut, FFTW_ESTIMATE);
  }

  startPitch = std::clamp<double>(settings.startPitchHz, kLowestPitchHz, kHighestPitchHz);
  pitchHz = startPitch;
  retune(pitchHz, true);

  history.assign(256, Complex(0, 0));
  pastEnvelope.assign(256, 0.0f);
  float wpm = std::clamp(settings.startWpm, 5.0f, 60.0f);
  dotSamples = 1.2 / wpm * basebandRate;
  speed = DotEstimate(dotSamples);
  setFilterLength();
  replay.assign(static_cast<size_t>(kReplaySeconds * rate) / decimation * decimation + decimation, 0.0f);
  evidenceStep = std::max(1, static_cast<int>(std::lround(kEvidenceSeconds * basebandRate)));
  recentPower.assign(static_cast<size_t>(kLocalSeconds / kEvidenceSeconds), 0.0f);
}

ToneDetector::State::~State() {
  firfilt_crcf_destroy(matched);
  firdecim_crcf_destroy(decimator);
  nco_crcf_destroy(oscillator);
  std::lock_guard<std::mutex> guard(fftwPlannerLock());
  fftwf_destroy_plan(plan);
  fftwf_free(fftIn);
  fftwf_free(fftOut);
  fftwf_destroy_plan(quickPlan);
  fftwf_free(quickIn);
  fftwf_free(quickOut);
}

int ToneDetector::State::holdSamples() const {
  // As long as the lag behind the audio allows: the decimator's delay, half
  // the box filter and the hysteresis come first.
  double budget = kLatencySeconds * basebandRate - 3 - filterLength / 2.0 - hysteresisDelay();
  double hold = std::min(kHoldDots * dotSamples, budget);
  return std::max(2, static_cast<int>(std::lround(hold)));
}

// The filter as long as most of a dot, at most kLongestFilterSeconds so that
// the line never lags far behind a slow sender.  Started from the samples
// already seen, so a change of length makes no glitch.
void ToneDetector::State::setFilterLength() {
  int wanted = static_cast<int>(std::lround(kMatchedDots * dotSamples));
  wanted = std::clamp(wanted, 3, static_cast<int>(std::lround(kLongestFilterSeconds * basebandRate)));
  if (matched && std::abs(wanted - filterLength) * 8 < filterLength) return;  // within an eighth
  if (matched) firfilt_crcf_destroy(matched);
  filterLength = wanted;
  matched = firfilt_crcf_create_rect(static_cast<unsigned>(filterLength));
  firfilt_crcf_set_scale(matched, 1.0f / filterLength);
  for (int i = filterLength; i > 0; --i) {
    size_t at = (historyPos + history.size() - static_cast<size_t>(i)) % history.size();
    firfilt_crcf_push(matched, history[at]);
  }
}

void ToneDetector::State::retune(double hz, bool fresh) {
  pitchHz = hz;
  nco_crcf_set_frequency(oscillator, static_cast<float>(2 * kPi * hz / rate));
  if (!fresh) return;
  // A new tone: what the filters hold belongs to the old one.
  firdecim_crcf_reset(decimator);
  if (matched) firfilt_crcf_reset(matched);
  std::fill(history.begin(), history.end(), Complex(0, 0));
  levelsKnown = false;
  phaseDrift = Complex(0, 0);
  recentPowerKept = 0;
  fadeSquare = 0;
  fadeLooks = 0;
}

// The envelope's mean over noise alone at the matched filter's output, from
// the median bin of the running spectrum: white noise of one-sided density N0
// leaves the box filter (noise bandwidth basebandRate / length) with power
// N0 x bandwidth / 2, whose envelope averages sqrt(pi x power / 4).
double ToneDetector::State::noiseEnvelopeFromSpectrum(double median) const {
  // The median of an averaged chi-square bin is a little under its mean.
  double binPower = median / 0.85;
  double density = binPower / windowPower * 2.0 / rate;
  double power = density * (basebandRate / filterLength) / 2.0;
  return std::sqrt(kPi * power / 4.0);
}

void ToneDetector::State::searchSpectrum() {
  for (size_t i = 0; i < fftSize; ++i) fftIn[i] = recent[(recentPos + i) % fftSize] * window[i];
  fftwf_execute(plan);
  const double slowWeight = std::min(1.0, hop / rate / kSlowSpectrumSeconds);
  ++spectra;
  for (size_t k = firstBin; k <= lastBin; ++k) {
    double power = fftOut[k][0] * fftOut[k][0] + fftOut[k][1] * fftOut[k][1];
    if (spectra == 1) {
      fastAverage[k] = slowAverage[k] = static_cast<float>(power);
    } else {
      fastAverage[k] += static_cast<float>(kFastSpectrumWeight * (power - fastAverage[k]));
      slowAverage[k] += static_cast<float>(slowWeight * (power - slowAverage[k]));
    }
  }
  std::vector<float> sorted(fastAverage.begin() + firstBin, fastAverage.begin() + lastBin + 1);
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const double median = std::max(1e-30f, sorted[sorted.size() / 2]);
  std::vector<float> slowSorted(slowAverage.begin() + firstBin, slowAverage.begin() + lastBin + 1);
  std::nth_element(slowSorted.begin(), slowSorted.begin() + slowSorted.size() / 2, slowSorted.end());
  const double slowMedian = std::max(1e-30f, slowSorted[slowSorted.size() / 2]);
  noiseFromSpectrum = noiseEnvelopeFromSpectrum(slowMedian);
  if (locked) {
    // The bins from 50 to 200 Hz either side of the tone: the noise the
    // filter lets through, whatever the receiver's passband does further off.
    std::vector<float> beside;
    for (size_t k = firstBin; k <= lastBin; ++k) {
      double off = std::abs(k * binHz - pitchHz);
      if (off >= 50 && off <= 200) beside.push_back(slowAverage[k]);
    }
    if (!beside.empty()) {
      std::nth_element(beside.begin(), beside.begin() + beside.size() / 2, beside.end());
      noiseBesideTone = noiseEnvelopeFromSpectrum(std::max(1e-30f, beside[beside.size() / 2]));
    }
  }

  auto strongestBetween = [&](const std::vector<float>& spectrum, double lowHz, double highHz) {
    size_t low = std::max(firstBin, static_cast<size_t>(std::max(0.0, std::ceil(lowHz / binHz))));
    size_t high = std::min(lastBin, static_cast<size_t>(std::floor(highHz / binHz)));
    size_t best = low;
    for (size_t k = low; k <= high; ++k)
      if (spectrum[k] > spectrum[best]) best = k;
    return best;
  };
  // The peak's frequency between bins, from the parabola through it and its neighbours.
  auto peakHz = [&](const std::vector<float>& spectrum, size_t k) {
    double a = std::log(std::max(1e-30f, spectrum[k - 1]));
    double b = std::log(std::max(1e-30f, spectrum[k]));
    double c = std::log(std::max(1e-30f, spectrum[k + 1]));
    double denominator = a - 2 * b + c;
    double offset = denominator < 0 ? 0.5 * (a - c) / denominator : 0.0;
    return (static_cast<double>(k) + std::clamp(offset, -0.5, 0.5)) * binHz;
  };

  if (!locked) {
    // The average must hold several spectra before a peak in it means a tone.
    if (spectra < kSpectraBeforeLock) return;
    // Near the sidetone pitch first, then anywhere in the range.
    int near = operatorPeak(fastAverage);
    size_t bin = near >= 0 ? static_cast<size_t>(near) : firstBin;
    if (fastAverage[bin] < kLockRatio * median) bin = strongestBetween(fastAverage, kLowestPitchHz, kHighestPitchHz);
    if (fastAverage[bin] < kLockRatio * median) {
      candidateBin = -1;
      return;
    }
    // Two spectra in a row must agree: one loud burst of noise is not a tone.
    if (candidateBin < 0 || std::abs(static_cast<int>(bin) - candidateBin) > 2) {
      candidateBin = static_cast<int>(bin);
      return;
    }
    lockOn(peakHz(fastAverage, bin));
    return;
  }

  // Locked away from the operator's pitch: a tone that comes up there is
  // taken at once (in two spectra in a row), whatever else is stronger.
  const bool atOperator = std::abs(pitchHz - startPitch) <= kOperatorHz;
  if (!atOperator) {
    int wanted = operatorPeak(fastAverage);
    // (The tone followed, drifting into the window, is not another one.)
    if (wanted >= 0 && std::abs(wanted * binHz - pitchHz) <= kSameToneHz) wanted = -1;
    if (wanted >= 0 && fastAverage[wanted] >= kLockRatio * median) {
      if (candidateBin >= 0 && std::abs(wanted - candidateBin) <= 2) {
        lockOn(peakHz(fastAverage, wanted));
        return;
      }
      candidateBin = wanted;
    } else {
      candidateBin = -1;
    }
  }
  // Follow the tone near the pitch, and watch for a stronger one elsewhere.
  size_t own = strongestBetween(fastAverage, pitchHz - kFollowHz, pitchHz + kFollowHz);
  size_t ownSlow = strongestBetween(slowAverage, pitchHz - kFollowHz, pitchHz + kFollowHz);
  present = fastAverage[own] >= kPresentRatio * median || slowAverage[ownSlow] >= kPresentRatio * slowMedian;
  if (fastAverage[own] >= kLockRatio * median) {
    double hz = peakHz(fastAverage, own);
    // Small errors are the phase tracker's; a jump of more than two bins is the tone moving.
    if (std::abs(hz - pitchHz) > 2 * binHz) retune(hz, false);
  }
  size_t rival = strongestBetween(slowAverage, kLowestPitchHz, kHighestPitchHz);
  double rivalHz = rival * binHz;
  // The operator's own tone is never left for another: while it pauses (the
  // other station listening) a neighbour does not take the line.
  if (!atOperator && std::abs(rivalHz - pitchHz) > kFollowHz && slowAverage[rival] > kRivalRatio * slowAverage[ownSlow] &&
      slowAverage[rival] >= kLockRatio * slowMedian) {
    rivalSeconds += hop / rate;
    if (rivalSeconds >= kRivalSeconds) {
      rivalSeconds = 0;
      lockOn(peakHz(slowAverage, rival));
    }
  } else {
    rivalSeconds = 0;
  }
}

// A strong tone stands far above every other bin of one short spectrum.
void ToneDetector::State::searchQuickly() {
  for (size_t i = 0; i < quickSize; ++i)
    quickIn[i] = recent[(recentPos + fftSize - quickSize + i) % fftSize] * quickWindow[i];
  fftwf_execute(quickPlan);
  const double quickBinHz = rate / quickSize;
  size_t low = static_cast<size_t>(std::ceil(kLowestPitchHz / quickBinHz));
  size_t high = static_cast<size_t>(std::floor(kHighestPitchHz / quickBinHz));
  std::vector<float> power(high - low + 1);
  for (size_t k = low; k <= high; ++k)
    power[k - low] = quickOut[k][0] * quickOut[k][0] + quickOut[k][1] * quickOut[k][1];
  size_t best = static_cast<size_t>(std::max_element(power.begin(), power.end()) - power.begin());
  std::vector<float> sorted = power;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  double median = std::max(1e-30f, sorted[sorted.size() / 2]);
  // A tone near the sidetone pitch first.
  const double nearLowHz = std::max(startPitch - kOperatorHz, low * quickBinHz);
  const double nearHighHz = std::min(startPitch + kOperatorHz, high * quickBinHz);
  int nearBest = peakBetween(power, static_cast<size_t>(std::ceil(nearLowHz / quickBinHz)) - low,
                             static_cast<size_t>(std::floor(nearHighHz / quickBinHz)) - low);
  if (nearBest >= 0 && power[nearBest] >= kQuickLockRatio * median) best = static_cast<size_t>(nearBest);
  if (power[best] < kQuickLockRatio * median || best == 0 || best + 1 >= power.size()) {
    quickCandidate = -1;
    return;
  }
  if (quickCandidate < 0 || std::abs(static_cast<int>(best) - quickCandidate) > 1) {
    quickCandidate = static_cast<int>(best);
    return;
  }
  double a = std::log(std::max(1e-30f, power[best - 1]));
  double b = std::log(power[best]);
  double c = std::log(std::max(1e-30f, power[best + 1]));
  double denominator = a - 2 * b + c;
  double offset = denominator < 0 ? std::clamp(0.5 * (a - c) / denominator, -0.5, 0.5) : 0.0;
  lockOn((low + best + offset) * quickBinHz);
}

void ToneDetector::State::lockOn(double hz) {
  locked = present = true;
  rivalSeconds = 0;
  candidateBin = quickCandidate = -1;
  retune(hz, true);
  lockPending = true;  // the audio kept is read once this sample is in
}

// Runs the last `count` samples kept through the freshly tuned filters and
// takes the mark level from the tone in them, so that the levels are right
// from the first element read.
void ToneDetector::State::prime(size_t count) {
  const size_t ring = replay.size();
  const int64_t kept = std::min<int64_t>(fed - static_cast<int64_t>(stagedCount), static_cast<int64_t>(ring - decimation));
  count = std::min<size_t>(count, static_cast<size_t>(std::max<int64_t>(0, kept))) / decimation * decimation;
  const size_t end = (replayPos + ring - stagedCount) % ring;  // past the last sample mixed
  const size_t start = (end + ring - count) % ring;
  double peak = 0;
  std::vector<Complex> block(decimation), out(decimation);
  for (size_t n = 0; n < count; n += decimation) {
    for (int i = 0; i < decimation; ++i) block[i] = Complex(replay[(start + n + i) % ring], 0.0f);
    nco_crcf_mix_block_down(oscillator, block.data(), out.data(), static_cast<unsigned>(decimation));
    Complex y, z;
    firdecim_crcf_execute(decimator, out.data(), &y);
    firfilt_crcf_push(matched, y);
    firfilt_crcf_execute(matched, &z);
    if (2 * n >= count) peak = std::max(peak, static_cast<double>(std::abs(z)));
  }
  if (noiseFromSpectrum <= 0 || peak <= 2 * noiseFromSpectrum) return;  // the levels are learnt as usual
  noise = noiseFromSpectrum;
  noisePower = noise * noise * 4.0 / kPi;
  mark = 0.9 * peak;
  markPower = mark * mark;
  peakHold = peak;
  levelsKnown = true;
  run = 0;
}

// The tone has just been found: the audio kept from before (back to the
// line's last change) is read now, through the whole path, each change
// stamped with the sample it belongs to.  The oscillator is set back so that
// it comes out where it was, in phase with what follows.
void ToneDetector::State::replayBeforeLock(std::vector<LevelChange>& changes) {
  lockPending = false;
  const size_t ring = replay.size();
  int64_t first = std::max<int64_t>(fed - static_cast<int64_t>(stagedCount) - static_cast<int64_t>(ring - decimation),
                                    lastChangeStamp);
  first = std::max<int64_t>(0, first);
  int64_t mixedEnd = fed - static_cast<int64_t>(stagedCount);
  first += (mixedEnd - first) % decimation;  // whole blocks, ending where mixing stands
  const size_t count = static_cast<size_t>(std::max<int64_t>(0, mixedEnd - first));
  const float phase = nco_crcf_get_phase(oscillator);
  const double step = 2 * kPi * pitchHz / rate;
  auto setBack = [&](size_t samples) {
    nco_crcf_set_phase(oscillator, static_cast<float>(std::remainder(phase - step * samples, 2 * kPi)));
  };
  prime(quickSize);
  // Levels kept from the priming, the filters started afresh.
  const bool known = levelsKnown;
  const double keptLevels[4] = {noise, noisePower, mark, markPower};
  retune(pitchHz, true);
  setBack(count);
  levelsKnown = known;
  noise = keptLevels[0], noisePower = keptLevels[1], mark = keptLevels[2], markPower = keptLevels[3];
  basebandCount -= static_cast<int64_t>(count / decimation);
  const size_t end = (replayPos + ring - stagedCount) % ring;
  const size_t start = (end + ring - count) % ring;
  std::vector<Complex> block(decimation), out(decimation);
  for (size_t n = 0; n < count; n += decimation) {
    for (int i = 0; i < decimation; ++i) block[i] = Complex(replay[(start + n + i) % ring], 0.0f);
    nco_crcf_mix_block_down(oscillator, block.data(), out.data(), static_cast<unsigned>(decimation));
    Complex y;
    firdecim_crcf_execute(decimator, out.data(), &y);
    replayStamp = first + static_cast<int64_t>(n) + decimation;
    basebandSample(y, changes);
  }
  replayStamp = -1;
}

void ToneDetector::State::feed(float sample, std::vector<LevelChange>& changes) {
  recent[recentPos] = sample;
  recentPos = (recentPos + 1) % fftSize;
  replay[replayPos] = sample;
  replayPos = (replayPos + 1) % replay.size();
  staged[stagedCount++] = Complex(sample, 0.0f);
  ++fed;
  if (stagedCount == staged.size()) {
    stagedCount = 0;
    nco_crcf_mix_block_down(oscillator, staged.data(), mixed.data(), static_cast<unsigned>(decimation));
    Complex y;
    firdecim_crcf_execute(decimator, mixed.data(), &y);
    basebandSample(y, changes);
  }
  if (++sinceSpectrum == hop) {
    sinceSpectrum = 0;
    searchSpectrum();
  }
  if (!locked && ++sinceQuick == quickSize / 2) {
    sinceQuick = 0;
    searchQuickly();
  }
  if (lockPending) replayBeforeLock(changes);
}

void ToneDetector::State::basebandSample(Complex y, std::vector<LevelChange>& changes) {
  ++basebandCount;
  history[historyPos] = y;
  historyPos = (historyPos + 1) % history.size();
  Complex z;
  firfilt_crcf_push(matched, y);
  firfilt_crcf_execute(matched, &z);
  const double envelope = std::abs(z);

  // The envelope's recent peak, for the level bar: falls by half in about 0.1 s.
  recentPeak = std::max(envelope, recentPeak * peakDecay);

  if (!levelsKnown) {
    if (!locked || noiseFromSpectrum <= 0) return;
    noise = noiseFromSpectrum;
    noisePower = noise * noise * 4.0 / kPi;
    mark = 4.0 * noise;
    markPower = mark * mark;
    levelsKnown = true;
  }

  // The comparator, with hysteresis about the threshold.  The threshold is
  // where the envelope of a half-risen tone in this noise would lie, so that
  // a mark crosses it at the middle of its edges and keeps its length.  Only
  // the envelope decides: the carrier's phase may jump at any moment.
  const double amplitude = std::sqrt(std::max(markPower - noisePower, 0.0));
  const double threshold = std::max(std::sqrt(amplitude * amplitude / 4 + noisePower), kFalseMarkRatio * noise);
  const double upper = threshold + kHysteresis * amplitude;
  const double lower = threshold - kHysteresis * amplitude;
  if (!lineMayOpen()) comparator = 0;
  else if (comparator == 0 && envelope > upper) comparator = 1;
  else if (comparator == 1 && envelope < lower) comparator = 0;
  piecePower += envelope * envelope;
  noteEvidence(envelope);
  lookThroughShortFilter(amplitude);
  if (line == 1) markPeak = std::max(markPeak, envelope);

  // The glitch filter: the line follows the comparator once it has held for a third of a dot.
  if (comparator != line) {
    // The hysteresis rises late and falls early by the same time; a fall
    // waits that much longer.
    int hold = holdSamples() + (line == 1 ? hysteresisDelay() : 0);
    if (++pendingSince >= hold) {
      int64_t length = basebandCount - pendingSince - lineSince;
      if (line == 1) {
        noteMark(length);
        // Each mark's peak moves the mark level at once, a dot's as much as a
        // dash's: a fading signal is followed mark by mark.
        if (markPeak > kClearPeakRatio * noise) {
          mark += kMarkPeakWeight * (kPeakToLevel * markPeak - mark);
          markPower = mark * mark + noisePower;
        }
        // The phase turned inside the mark by the pitch error: take half of it.
        if (std::abs(phaseDrift) > 0) {
          double errorHz = std::arg(phaseDrift) * basebandRate / (2 * kPi);
          double hz = std::clamp(pitchHz + 0.5 * errorHz, kLowestPitchHz, kHighestPitchHz);
          retune(hz, false);
        }
      }
      phaseDrift = Complex(0, 0);
      line = comparator;
      markPeak = 0;
      lineSince = basebandCount - pendingSince;
      if (line == 1) periods.addMarkStart(static_cast<double>(lineSince));
      pendingSince = 0;
      lastChangeStamp = std::max(lastChangeStamp + 1, stamp());
      changes.push_back({line, lastChangeStamp});
    }
  } else {
    pendingSince = 0;
  }

  // The levels learn from the settled middle of marks and spaces only: a
  // sample counts when the comparator held still for a filter length on both
  // sides of it, so no edge of a mark leaks into the noise floor.
  const size_t delayed = (historyPos + history.size() - 1 - static_cast<size_t>(filterLength)) % history.size();
  pastEnvelope[(historyPos + history.size() - 1) % history.size()] = static_cast<float>(envelope);
  run = comparator == runLevel ? run + 1 : 1;
  runLevel = comparator;
  if (run > 2 * filterLength) {
    const double settled = pastEnvelope[delayed];
    const double settledPower = settled * settled;
    if (runLevel == 1) {
      // Each sample's turn, as a unit vector: a jump of phase counts once, not by its size.
      Complex turn = z * std::conj(previous);
      if (std::abs(turn) > 0) phaseDrift += turn / std::abs(turn);
      mark += (settled - mark) / (1.5 * dotSamples);
      markPower += (settledPower - markPower) / (1.5 * dotSamples);
    } else {
      noise += (settled - noise) / (kNoiseSeconds * basebandRate);
      noisePower += (settledPower - noisePower) / (kNoiseSeconds * basebandRate);
    }
  }
  // A lost lock: the signal seems to have sunk into a floor that stands far
  // above what the spectrum shows, so marks were taken for noise; the floor
  // is set right at once.
  if (noiseFromSpectrum > 0 && noise > kFloorOverSpectrum * noiseFromSpectrum && mark < 2.5 * noise) {
    noise = noiseFromSpectrum;
    noisePower = noise * noise * 4.0 / kPi;
  }
  // A fading signal's marks missed in the noise would raise the floor; it
  // stays within what the spectrum beside the tone shows (free of the
  // decisions), so it is held while the signal fades.
  if (noiseBesideTone > 0 && noise > kFloorOverBeside * noiseBesideTone) {
    noise = kFloorOverBeside * noiseBesideTone;
    noisePower = std::min(noisePower, noise * noise * 4.0 / kPi);
  }
  // A fading signal: the mark level falls slowly towards the envelope's
  // recent peaks (and rises at once with the marks above), the floor held.
  peakHold = std::max(envelope, peakHold * peakHoldDecay);
  if (peakHold < mark && peakHold > kFalseMarkRatio * noise) {
    const double was = mark;
    mark += (peakHold - mark) / (kReleaseSeconds * basebandRate);
    markPower *= (mark / was) * (mark / was);
  }
  // A long silence: let the mark level sink, so that a weaker signal is heard.
  if (runLevel == 0 && run > 2.0 * basebandRate && mark > 4.0 * noise) mark += (4.0 * noise - mark) / basebandRate;
  previous = z;
}

// The evidence for a mark in the envelope now: the log of the ratio of its
// likelihood under a tone of the mark's amplitude in the noise (Rice) to its
// likelihood under noise alone (Rayleigh), counted as the share of one
// independent look that a piece of the box filter's output is worth.
void ToneDetector::State::noteEvidence(double envelope) {
  if (++sinceEvidence < evidenceStep) return;
  sinceEvidence = 0;
  recentPower[recentPowerPos] = static_cast<float>(piecePower / evidenceStep);
  recentPowerPos = (recentPowerPos + 1) % recentPower.size();
  ++recentPowerKept;
  piecePower = 0;
  if (!levelsKnown || !lineMayOpen()) return;
  const double variance = std::max(1e-30, noisePower / 2);  // of each quadrature
  double amplitude = std::sqrt(std::max(markPower - noisePower, noisePower));
  const double local = localAmplitude();
  if (local > 0) {
    // (One odd window counts only so much, and the first seconds only teach.)
    const double off = std::clamp(20 * std::log10(local / amplitude), -kMostOffDb, kMostOffDb);
    fadeSquare += (off * off - fadeSquare) / (kFadeSeconds / kEvidenceSeconds);
    if (++fadeLooks > kFadeSeconds / kEvidenceSeconds) {
      const double share = std::clamp((std::sqrt(fadeSquare) - kSteadyDb) / kFadingDb, 0.0, 1.0);
      amplitude *= std::pow(local / amplitude, share);
    }
  }
  const double u = envelope * amplitude / variance;
  // log I0(u), from its series near zero and its asymptote above.
  const double logBessel = u < 3.75 ? std::log(1 + u * u / 4 + u * u * u * u / 64)
                                    : u - 0.5 * std::log(2 * kPi * u) + std::log1p(1 / (8 * u));
  double ratio = logBessel - amplitude * amplitude / (2 * variance);
  ratio *= static_cast<double>(evidenceStep) / filterLength;
  // Audio read again after a switch to another tone was told of already.
  if (stamp() <= lastEvidenceStamp) return;
  lastEvidenceStamp = stamp();
  evidence.push_back({stamp(), static_cast<float>(std::clamp(ratio, -30.0, 30.0))});
}

// The mark's amplitude in the last few dots, from the loudest part of the
// envelope there (the marks, whatever the mark level says); 0 when that
// stands no clear way above the floor (a pause, the bottom of a fade).
double ToneDetector::State::localAmplitude() const {
  const size_t window =
      std::clamp<size_t>(static_cast<size_t>(kLocalDots * dotSamples / evidenceStep),
                         static_cast<size_t>(kShortestLocalSeconds / kEvidenceSeconds), recentPower.size());
  if (recentPowerKept < window) return 0;
  auto piece = [&](size_t back) {
    return recentPower[(recentPowerPos + recentPower.size() - 1 - back) % recentPower.size()];
  };
  double loudest = 0;
  for (size_t i = 0; i < window; ++i) loudest = std::max<double>(loudest, piece(i));
  double sum = 0;
  size_t top = 0;
  for (size_t i = 0; i < window; ++i)
    if (piece(i) >= kLocalTop * loudest) sum += piece(i), ++top;
  if (static_cast<double>(top) < kLocalLeastDots * dotSamples / evidenceStep) return 0;
  const double power = sum / top - noisePower;
  return power > kLocalClear * noisePower ? std::sqrt(power) : 0.0;
}

// The filter follows the sender's speed, within 5 to 60 WPM: the unit the
// periods of the marks' starts tell, which the weighting does not change,
// once enough are in (the marks' own dot until then).  Matched to a heavy
// fist's long marks it would fill the short gaps in, lengthen the marks
// further and grow with them.
void ToneDetector::State::noteMark(int64_t lengthSamples) {
  speed.addMark(static_cast<double>(lengthSamples));
  const double lowest = 1.2 / 60 * basebandRate, highest = 1.2 / 5 * basebandRate;
  // The short look tells a sender much faster than the filter, when its
  // periods fit that unit well and better than the line's fit theirs (noise
  // that breaks its marks up tells a unit too, but fits it worse): the
  // filter is matched to that speed, and the line's speed is learnt afresh.
  const double fast = shortPeriods.unit();
  if (fast > 0 && fast < kMuchFaster * dotSamples && shortLookClearness() >= kClearShortLook &&
      shortPeriods.fit() >= std::max(kShortLookFit, periods.fit() + kShortLookFitMargin)) {
    dotSamples = std::clamp(fast, lowest, highest);
    speed = DotEstimate(dotSamples);
    periods = MarkPeriods();
    shortPeriods = MarkPeriods();
    setFilterLength();
    return;
  }
  if (speed.marks() < DotEstimate::kMarksBeforeEstimate) return;
  const double unit = periods.unit();
  double dot = unit > 0 ? unit : speed.dot();
  // A light fist's marks are shorter than the unit: the filter is matched
  // to them, where the line is clean enough for its marks to be believed
  // (its periods fit the unit well; noise breaks marks up and shortens them).
  if (unit > 0 && periods.fit() >= kLightFistFit) dot = std::min(dot, std::max(speed.dot(), kLightestMark * unit));
  dotSamples = std::clamp(dot, lowest, highest);
  setFilterLength();
}

// The mark's amplitude over the noise through the short filter (a power ratio).
double ToneDetector::State::shortLookClearness() const {
  const int length = std::max(2, filterLength / 2);
  const double noiseThere = noisePower * filterLength / length;
  return noiseThere > 0 ? std::max(markPower - noisePower, 0.0) / noiseThere : 0;
}

// The short filter's own comparator, about the threshold for its noise,
// with a hold of half its length; the starts of its marks tell their periods.
void ToneDetector::State::lookThroughShortFilter(double amplitude) {
  const int length = std::max(2, filterLength / 2);
  Complex sum(0, 0);
  for (int i = 1; i <= length; ++i) sum += history[(historyPos + history.size() - static_cast<size_t>(i)) % history.size()];
  const double envelope = std::abs(sum) / length;
  const double threshold = std::sqrt(amplitude * amplitude / 4 + noisePower * filterLength / length);
  int level = shortLevel;
  if (!lineMayOpen()) level = 0;
  else if (envelope > threshold + kHysteresis * amplitude) level = 1;
  else if (envelope < threshold - kHysteresis * amplitude) level = 0;
  if (level == shortLevel) {
    shortPending = 0;
    return;
  }
  if (++shortPending < std::max(1, length / 2)) return;
  shortLevel = level;
  if (level == 1) shortPeriods.addMarkStart(static_cast<double>(basebandCount - shortPending));
  shortPending = 0;
}

ToneDetector::ToneDetector(const ToneDetectorSettings& settings) : state_(std::make_unique<State>(settings)) {}
ToneDetector::~ToneDetector() = default;

void ToneDetector::process(const float* samples, size_t count, std::vector<LevelChange>& changes) {
  for (size_t i = 0; i < count; ++i) state_->feed(samples[i], changes);
}

void ToneDetector::takeEvidence(std::vector<MarkEvidence>& out) {
  out.insert(out.end(), state_->evidence.begin(), state_->evidence.end());
  state_->evidence.clear();
}

int ToneDetector::level() const { return state_->line; }
int64_t ToneDetector::samplesFed() const { return state_->fed; }
double ToneDetector::sampleRate() const { return state_->rate; }

int64_t ToneDetector::latencySamples() const {
  const State& s = *state_;
  // The decimator's delay (3 output samples), half the box filter, the hold.
  double baseband = 3 + s.filterLength / 2.0 + s.holdSamples() + s.hysteresisDelay();
  return static_cast<int64_t>(std::lround(baseband * s.decimation));
}

ToneFigures ToneDetector::figures() const {
  const State& s = *state_;
  ToneFigures f;
  f.locked = s.locked;
  f.pitchHz = static_cast<float>(s.pitchHz);
  f.wpm = static_cast<float>(1.2 / (s.dotSamples / s.basebandRate));
  f.atOperatorPitch = s.locked && std::abs(s.pitchHz - s.startPitch) <= kOperatorHz;
  if (s.levelsKnown && s.noisePower > 0) {
    double ratio = std::max(1e-3, (s.markPower - s.noisePower) / s.noisePower);
    double bandwidth = s.basebandRate / s.filterLength;
    f.snrDb = static_cast<float>(10 * std::log10(ratio * bandwidth / 2500.0));
    f.levelDb = static_cast<float>(20 * std::log10(std::max(1e-9, s.recentPeak) / std::max(1e-12, s.noise)));
  }
  return f;
}

}  // namespace tavrin
