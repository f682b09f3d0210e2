/*
 * Spoils clean audio the way a band and a receiver do: noise crashes, a neighbouring signal, a
 * speech filter and two kinds of fading. Each step changes the samples in place, except
 * withNeighbour, which returns a new and longer mix. The steps can be chained, and their order
 * matters, since a filter also shapes whatever was added before it. The random ones take a seed,
 * so a run can be repeated.
 */
#include "support/band_audio.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <liquid/liquid.h>

namespace tavrin::testing {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Bursts of white noise, `kCrashOverToneDb` over `tonePower`, at random.
void burstsOfNoise(std::vector<float>& samples, double sampleRate, double tonePower, uint32_t seed) {
  // One engine feeds the gaps, lengths and noise in turn, so an added or removed draw changes
  // every burst after it.
  std::mt19937 engine(seed);
  std::exponential_distribution<double> between(kCrashesPerSecond);
  std::uniform_real_distribution<double> lengthMs(kCrashShortestMs, kCrashLongestMs);
  std::normal_distribution<double> gaussian(0, std::sqrt(tonePower * std::pow(10.0, kCrashOverToneDb / 10)));
  // Each burst rises and falls over half a millisecond.
  const double edge = 0.0005 * sampleRate;
  // The next start counts from this burst's start, not its end, so bursts may overlap and add up.
  for (double t = between(engine); t * sampleRate < static_cast<double>(samples.size()); t += between(engine)) {
    const size_t start = static_cast<size_t>(t * sampleRate);
    const size_t length = static_cast<size_t>(lengthMs(engine) / 1000 * sampleRate);
    for (size_t i = 0; i < length && start + i < samples.size(); ++i) {
      // Distance in samples to the nearer end of the burst. At 8000 samples a second the edge is 4
      // samples: 0 gives a shape of 0, 2 gives 0.5, and 4 or more gives 1.
      const double in = std::min(i, length - 1 - i);
      const double shape = in >= edge ? 1.0 : 0.5 - 0.5 * std::cos(kPi * in / edge);
      samples[start + i] += static_cast<float>(shape * gaussian(engine));
    }
  }
}

}  // namespace


void addCrashes(std::vector<float>& samples, double sampleRate, double tonePower, uint32_t seed) {
  // The crashes come through the receiver's speech filter, as the noise in
  // its pass band does: their power is counted there, whatever the rate.
  std::vector<float> crashes(samples.size(), 0.0f);
  // White noise spreads over half the sample rate and the filter keeps only its pass band, so the
  // power is raised by that ratio first. A 2000 Hz band at 8000 samples a second would need a
  // factor of 2.
  burstsOfNoise(crashes, sampleRate, tonePower * (sampleRate / 2) / (kSsbHighHz - kSsbLowHz), seed);
  throughFilter(crashes, sampleRate, kSsbLowHz, kSsbHighHz);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] += crashes[i];
}

// The neighbour starts alone and the wanted signal joins after the lead, so positions in `wanted`
// shift by `lead`. A longer neighbour is cut at the end of the mix.
std::vector<float> withNeighbour(const std::vector<float>& wanted, double wantedPower,
                                 const std::vector<float>& neighbour, double neighbourPower, double overDb,
                                 double sampleRate) {
  const size_t lead = static_cast<size_t>(kNeighbourLeadSeconds * sampleRate);
  std::vector<float> mix(lead + wanted.size(), 0.0f);
  // An amplitude gain, hence the root: equal powers and 20 dB give 10. The floor avoids dividing
  // by zero for a silent neighbour.
  const double gain = std::sqrt(wantedPower / std::max(neighbourPower, 1e-30) * std::pow(10.0, overDb / 10));
  for (size_t i = 0; i < mix.size() && i < neighbour.size(); ++i) mix[i] = static_cast<float>(gain * neighbour[i]);
  for (size_t i = 0; i < wanted.size(); ++i) mix[lead + i] += wanted[i];
  return mix;
}

void throughFilter(std::vector<float>& samples, double sampleRate, double lowHz, double highHz) {
  // Sixth-order Butterworth high- and low-pass sections, as a receiver's
  // crystal or DSP filter shapes the audio (the noise's spectrum with it).
  constexpr unsigned kOrder = 6;
  // Cutoffs are fractions of the sample rate and must stay below 0.5. The final 1 and 60 are
  // ripple and attenuation, which a Butterworth design does not use.
  iirfilt_rrrf high = iirfilt_rrrf_create_prototype(LIQUID_IIRDES_BUTTER, LIQUID_IIRDES_HIGHPASS, LIQUID_IIRDES_SOS,
                                                     kOrder, static_cast<float>(lowHz / sampleRate), 0, 1, 60);
  iirfilt_rrrf low = iirfilt_rrrf_create_prototype(LIQUID_IIRDES_BUTTER, LIQUID_IIRDES_LOWPASS, LIQUID_IIRDES_SOS,
                                                    kOrder, static_cast<float>(highHz / sampleRate), 0, 1, 60);
  for (float& s : samples) {
    float passed = 0;
    iirfilt_rrrf_execute(high, s, &passed);
    iirfilt_rrrf_execute(low, passed, &s);
  }
  iirfilt_rrrf_destroy(high);
  iirfilt_rrrf_destroy(low);
}

void fadeSinusoidally(std::vector<float>& samples, double sampleRate, double depthDb, double hz) {
  for (size_t i = 0; i < samples.size(); ++i) {
    // Swings from 0 dB at the first sample down to -depthDb half a period later; a depth of 20
    // multiplies the samples by 0.1 there.
    double db = -depthDb / 2 * (1 - std::cos(2 * kPi * hz * i / sampleRate));
    samples[i] = static_cast<float>(samples[i] * std::pow(10.0, db / 20));
  }
}

void fadeRayleigh(std::vector<float>& samples, double sampleRate, double pitchHz, double dopplerHz, uint32_t seed) {
  // Sum of sinusoids (Clarke's model) for the path's in-phase and quadrature
  // gains; the quadrature gain acts on the signal a quarter cycle late.
  constexpr int kWaves = 32;
  std::mt19937 engine(seed);
  // Scaled by hand from the engine's 32 bits, as the standard fixes the engine's output but not
  // that of its distributions. The half keeps the result strictly between 0 and 1.
  auto uniform = [&] { return (static_cast<double>(engine()) + 0.5) / 4294967296.0; };
  double inHz[kWaves], inPhase[kWaves], quHz[kWaves], quPhase[kWaves];
  for (int n = 0; n < kWaves; ++n) {
    double angle = (2 * kPi * n + kPi * uniform()) / kWaves;
    inHz[n] = dopplerHz * std::cos(angle);
    quHz[n] = dopplerHz * std::sin(angle);
    inPhase[n] = 2 * kPi * uniform();
    quPhase[n] = 2 * kPi * uniform();
  }
  // The gains move slowly: worked out each millisecond, straight lines between.
  const size_t step = std::max<size_t>(1, static_cast<size_t>(sampleRate / 1000));
  auto gains = [&](size_t i, double& a, double& b) {
    const double t = i / sampleRate;
    a = b = 0;
    for (int n = 0; n < kWaves; ++n) {
      a += std::cos(2 * kPi * inHz[n] * t + inPhase[n]);
      b += std::cos(2 * kPi * quHz[n] * t + quPhase[n]);
    }
    // Each of the 32 cosines has a mean square of 1/2, so each gain averages a power of 0.5 and
    // the two together keep the signal's mean power about the same.
    a *= std::sqrt(1.0 / kWaves);
    b *= std::sqrt(1.0 / kWaves);
  };
  const double lag = sampleRate / (4 * pitchHz);
  // The loop overwrites the samples while the late part still reads earlier ones, so it needs an
  // untouched copy.
  const std::vector<float> clean = samples;
  double a0 = 0, b0 = 0, a1 = 0, b1 = 0;
  gains(0, a1, b1);
  for (size_t i = 0; i < samples.size(); ++i) {
    if (i % step == 0) {
      // The end of the last stretch starts the next, which keeps the gain free of jumps; the call
      // before the loop supplies the first start.
      a0 = a1, b0 = b1;
      gains(i + step, a1, b1);
    }
    const double along = static_cast<double>(i % step) / step;
    const double a = a0 + (a1 - a0) * along, b = b0 + (b1 - b0) * along;
    const double back = i - lag;
    double late = 0;
    if (back >= 0) {
      // The lag is seldom a whole number of samples. At 8000 a second and 800 Hz it is 2.5, so
      // sample 10 takes the mean of samples 7 and 8.
      size_t k = static_cast<size_t>(back);
      double f = back - k;
      late = clean[k] * (1 - f) + (k + 1 < clean.size() ? clean[k + 1] : 0.0f) * f;
    }
    samples[i] = static_cast<float>(a * clean[i] + b * late);
  }
}

}  // namespace tavrin::testing
