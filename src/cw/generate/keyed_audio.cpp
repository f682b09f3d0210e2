#include "cw/generate/keyed_audio.h"

#include <algorithm>
#include <cmath>
#include <complex>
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
    if (next != level) (next ? rises : falls).push_back(t);
    level = next;
    t += s.durationMicros / 1e6;
  }
  if (level) falls.push_back(t);
  const size_t count = static_cast<size_t>(std::ceil((t + options.edgeSeconds) * rate));
  std::vector<float> out(count, 0.0f);

  // The key-down envelope, mark by mark, with raised-cosine edges.
  const double edge = std::max(options.edgeSeconds, 1.0 / rate);
  std::vector<float> envelope(count, 0.0f);
  for (size_t m = 0; m < rises.size() && m < falls.size(); ++m) {
    double start = rises[m] - edge / 2, end = falls[m] + edge / 2;
    size_t first = static_cast<size_t>(std::max(0.0, std::floor(start * rate)));
    size_t last = std::min(count, static_cast<size_t>(std::ceil(end * rate)) + 1);
    for (size_t i = first; i < last; ++i) {
      double time = i / rate;
      double gain = 1.0;
      if (time < start + edge) gain = 0.5 - 0.5 * std::cos(kPi * std::clamp((time - start) / edge, 0.0, 1.0));
      else if (time > end - edge) gain = 0.5 - 0.5 * std::cos(kPi * std::clamp((end - time) / edge, 0.0, 1.0));
      envelope[i] = std::max(envelope[i], static_cast<float>(gain));
    }
  }

  // Each sample's mark (the last one whose window began by then), for the
  // phase at its start and the chirp and jump inside it.
  std::vector<double> markStart(rises.size()), markEnd(rises.size());
  for (size_t m = 0; m < rises.size() && m < falls.size(); ++m) {
    markStart[m] = rises[m] - edge / 2;
    markEnd[m] = falls[m] + edge / 2;
  }
  std::mt19937 phases(options.noiseSeed * 31u + 7u);
  // The Rayleigh channel: complex Gaussian noise through two one-pole
  // low-passes at the Doppler spread, scaled to unit mean power over the
  // whole stream (a first pass with the same seed measures it).
  const double fadingStep = options.rayleighHz > 0 ? 1 - std::exp(-2 * kPi * options.rayleighHz / rate) : 0;
  struct Channel {
    Noise source;
    std::complex<double> stage{0, 0}, value{0, 0};
    double step;
    Channel(uint32_t seed, double step) : source(seed, 1.0), step(step) {
      for (int i = 0; step > 0 && i < static_cast<int>(4 / step); ++i) next();  // settled before the first sample
    }
    std::complex<double> next() {
      stage += step * (std::complex<double>(source.next(), source.next()) - stage);
      value += step * (stage - value);
      return value;
    }
  };
  double fadingScale = 1;
  if (fadingStep > 0) {
    Channel measure(options.fadingSeed, fadingStep);
    double power = 0;
    for (size_t i = 0; i < count; ++i) power += std::norm(measure.next());
    fadingScale = 1 / std::sqrt(std::max(1e-30, power / std::max<size_t>(1, count)));
  }
  Channel channel(options.fadingSeed, fadingStep);

  double phase = 0;
  size_t mark = 0;
  int64_t lastMark = -1;
  Noise noise(options.noiseSeed, options.noise ? noiseDeviationFor(options.amplitude, options.snrDb, rate) : 0.0);
  for (size_t i = 0; i < count; ++i) {
    const double time = i / rate;
    while (mark + 1 < markStart.size() && markStart[mark + 1] <= time) ++mark;
    double hz = options.pitchHz + options.driftHzPerSecond * time;
    const bool inMark = !markStart.empty() && time >= markStart[mark] && time <= markEnd[mark];
    if (inMark && static_cast<int64_t>(mark) != lastMark) {
      lastMark = static_cast<int64_t>(mark);
      if (options.phase == KeyedAudioOptions::Phase::RESTART_AT_ZERO) phase = 0;
      else if (options.phase == KeyedAudioOptions::Phase::RESTART_AT_RANDOM) phase = 2 * kPi * (phases() / 4294967296.0);
    }
    if (inMark && options.chirpHz != 0) hz += options.chirpHz * std::exp(-(time - markStart[mark]) / options.chirpSeconds);
    double jump = 0;
    if (inMark && options.phaseJumpDegrees != 0 && markEnd[mark] - markStart[mark] >= options.jumpMarksFromSeconds &&
        time >= (markStart[mark] + markEnd[mark]) / 2)
      jump = options.phaseJumpDegrees * kPi / 180;
    phase += 2 * kPi * hz / rate;
    if (phase > 2 * kPi) phase -= 2 * kPi;
    double gain = 1;
    if (options.fadeDepthDb > 0)
      gain = std::pow(10.0, -options.fadeDepthDb * (0.5 - 0.5 * std::cos(2 * kPi * options.fadeHz * time)) / 20);
    double channelPhase = 0;
    if (fadingStep > 0) {
      std::complex<double> value = channel.next();
      gain *= std::abs(value) * fadingScale;
      channelPhase = std::arg(value);
    }
    double sample = options.amplitude * gain * envelope[i] * std::sin(phase + jump + channelPhase);
    if (options.noise) sample += noise.next();
    out[i] = static_cast<float>(sample);
  }
  return out;
}

}  // namespace tavrin
