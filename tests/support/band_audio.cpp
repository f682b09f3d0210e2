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
  std::mt19937 engine(seed);
  std::exponential_distribution<double> between(kCrashesPerSecond);
  std::uniform_real_distribution<double> lengthMs(kCrashShortestMs, kCrashLongestMs);
  std::normal_distribution<double> gaussian(0, std::sqrt(tonePower * std::pow(10.0, kCrashOverToneDb / 10)));
  // Each burst rises and falls over half a millisecond.
  const double edge = 0.0005 * sampleRate;
  for (double t = between(engine); t * sampleRate < static_cast<double>(samples.size()); t += between(engine)) {
    const size_t start = static_cast<size_t>(t * sampleRate);
    const size_t length = static_cast<size_t>(lengthMs(engine) / 1000 * sampleRate);
    for (size_t i = 0; i < length && start + i < samples.size(); ++i) {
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
  burstsOfNoise(crashes, sampleRate, tonePower * (sampleRate / 2) / (kSsbHighHz - kSsbLowHz), seed);
  throughFilter(crashes, sampleRate, kSsbLowHz, kSsbHighHz);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] += crashes[i];
}

std::vector<float> withNeighbour(const std::vector<float>& wanted, double wantedPower,
                                 const std::vector<float>& neighbour, double neighbourPower, double overDb,
                                 double sampleRate) {
  const size_t lead = static_cast<size_t>(kNeighbourLeadSeconds * sampleRate);
  std::vector<float> mix(lead + wanted.size(), 0.0f);
  const double gain = std::sqrt(wantedPower / std::max(neighbourPower, 1e-30) * std::pow(10.0, overDb / 10));
  for (size_t i = 0; i < mix.size() && i < neighbour.size(); ++i) mix[i] = static_cast<float>(gain * neighbour[i]);
  for (size_t i = 0; i < wanted.size(); ++i) mix[lead + i] += wanted[i];
  return mix;
}

void throughFilter(std::vector<float>& samples, double sampleRate, double lowHz, double highHz) {
  // Sixth-order Butterworth high- and low-pass sections, as a receiver's
  // crystal or DSP filter shapes the audio (the noise's spectrum with it).
  constexpr unsigned kOrder = 6;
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

}  // namespace tavrin::testing
