/*
 * Turns line levels and durations into audio samples in three passes. The first reduces the
 * segments to rise and fall times, the second draws an envelope from each pair, and the third
 * multiplies a running sine by that envelope and adds noise to every sample, gaps included. The
 * noise level comes from the tone's power, so it scales with the amplitude.
 */
#include "cw/keyed_audio.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace tavrin {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Gaussian noise from a generator whose sequence the standard fixes, so that
// a seed gives the same noise with any library.
class Noise {
 public:
  Noise(uint32_t seed, double deviation) : engine_(seed), deviation_(deviation) {}
  double next() {
    if (haveSpare_) {
      haveSpare_ = false;
      return spare_ * deviation_;
    }
    // The added half keeps u1 above 0, where the logarithm would be infinite. Each pair of draws
    // gives two Gaussians; the second is held for the next call.
    double u1 = (static_cast<double>(engine_()) + 0.5) / 4294967296.0;
    double u2 = (static_cast<double>(engine_()) + 0.5) / 4294967296.0;
    double radius = std::sqrt(-2.0 * std::log(u1));
    spare_ = radius * std::sin(2 * kPi * u2);
    haveSpare_ = true;
    return radius * std::cos(2 * kPi * u2) * deviation_;
  }

 private:
  std::mt19937 engine_;
  double deviation_;
  double spare_ = 0;
  bool haveSpare_ = false;
};

}  // namespace

double noiseDeviationFor(double amplitude, double snrDb, double sampleRate) {
  // Noise of variance s^2 at rate fs spreads over fs / 2: in 2500 Hz it has
  // s^2 x 2500 / (fs / 2).
  double tonePower = amplitude * amplitude / 2;
  double noiseIn2500 = tonePower / std::pow(10.0, snrDb / 10.0);
  // Amplitude 0.1 at 0 dB and 48000 Hz: 0.005 x 24000 / 2500 = 0.048, a deviation of about 0.219.
  return std::sqrt(noiseIn2500 * (sampleRate / 2) / 2500.0);
}

std::vector<float> renderKeyedAudio(const std::vector<LineSegment>& stream, const KeyedAudioOptions& options) {
  const double rate = options.sampleRate;
  // The times of the line's changes, in seconds.
  std::vector<double> rises, falls;
  double t = 0;
  int level = 0;
  for (const LineSegment& s : stream) {
    int next = s.level ? 1 : 0;
    // Neighbouring segments of equal level add no entry, so rises and falls alternate, starting
    // with a rise.
    if (next != level) (next ? rises : falls).push_back(t);
    level = next;
    t += s.durationMicros / 1e6;
  }
  // A stream that ends key-down still needs a fall to pair with its last rise.
  if (level) falls.push_back(t);
  const size_t count = static_cast<size_t>(std::ceil((t + options.edgeSeconds) * rate));
  std::vector<float> out(count, 0.0f);

  // The key-down envelope, mark by mark, with raised-cosine edges.
  const double edge = std::max(options.edgeSeconds, 1.0 / rate);
  std::vector<float> envelope(count, 0.0f);
  for (size_t m = 0; m < rises.size() && m < falls.size(); ++m) {
    // Half an edge is added at both ends, which puts gain 0.5 on the line change: with 5 ms edges,
    // a rise at 0.5 s runs from 0.4975 to 0.5025 s.
    double start = rises[m] - edge / 2, end = falls[m] + edge / 2;
    size_t first = static_cast<size_t>(std::max(0.0, std::floor(start * rate)));
    size_t last = std::min(count, static_cast<size_t>(std::ceil(end * rate)) + 1);
    for (size_t i = first; i < last; ++i) {
      double time = i / rate;
      double gain = 1.0;
      if (time < start + edge) gain = 0.5 - 0.5 * std::cos(kPi * std::clamp((time - start) / edge, 0.0, 1.0));
      else if (time > end - edge) gain = 0.5 - 0.5 * std::cos(kPi * std::clamp((end - time) / edge, 0.0, 1.0));
      // Edges of neighbouring marks can overlap in a very short gap; the larger gain wins, so the
      // envelope never passes 1.
      envelope[i] = std::max(envelope[i], static_cast<float>(gain));
    }
  }

  double phase = 0;
  Noise noise(options.noiseSeed, options.noise ? noiseDeviationFor(options.amplitude, options.snrDb, rate) : 0.0);
  for (size_t i = 0; i < count; ++i) {
    double hz = options.pitchHz + options.driftHzPerSecond * (i / rate);
    // Summing steps keeps the phase unbroken while the pitch drifts, and it runs on through the
    // gaps.
    phase += 2 * kPi * hz / rate;
    if (phase > 2 * kPi) phase -= 2 * kPi;
    double sample = options.amplitude * envelope[i] * std::sin(phase);
    if (options.noise) sample += noise.next();
    out[i] = static_cast<float>(sample);
  }
  return out;
}

}  // namespace tavrin
