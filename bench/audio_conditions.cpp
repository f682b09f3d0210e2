/*
 * Produces and alters the sample vectors of the benchmark's files. Keyed sound comes from the
 * external keyer by way of an MP3 and the sound file reader; the other functions measure it, mix,
 * trim and add noise in place, or jitter line timing before it becomes sound. Key-down power and
 * the last mark are both found relative to the loudest part, so measure them on the keyed signal
 * before noise goes in. Random draws start from the caller's seed, so equal inputs give equal
 * results.
 */
#include "audio_conditions.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "platform/audio_in/sound_file.h"
#include "platform/files/plain_file.h"
#include "platform/setup/sim_platform.h"
#include "support/external_keyer.h"

namespace tavrin::bench {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Gaussian numbers from a generator whose sequence the standard fixes.
class Gaussian {
 public:
  explicit Gaussian(uint32_t seed) : engine_(seed) {}
  double next() {
    // The added half keeps u1 off zero, where the logarithm would be infinite. Each number uses
    // two draws, so an extra call shifts everything after it.
    double u1 = (static_cast<double>(engine_()) + 0.5) / 4294967296.0;
    double u2 = (static_cast<double>(engine_()) + 0.5) / 4294967296.0;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2 * kPi * u2);
  }
  double uniform() { return (static_cast<double>(engine_()) + 0.5) / 4294967296.0; }

 private:
  std::mt19937 engine_;
};

}  // namespace

bool keyWithExternalKeyer(const std::string& text, float wpm, double pitchHz, int sampleRate,
                          const std::string& folder, std::vector<float>& samples, std::string& reason) {
  testing::ExternalKeying keying;
  keying.text = text;
  keying.wpm = wpm;
  keying.pitchHz = pitchHz;
  keying.sampleRate = sampleRate;
  keying.mp3Kbps = 32;  // a clean tone at every rate
  const std::string path = testing::keyWithExternalKeyer(keying, folder, reason);
  if (path.empty()) return false;
  SimClock clock;
  std::unique_ptr<SoundFileReplay> replay;
  std::string error;
  PlainFile file = PlainFile::open(path);
  SoundFileResult result = file.isOpen() ? SoundFileReplay::open(clock, path, file.release(), replay, error)
                                         : SoundFileResult::UNUSABLE;
  // A problem noted by the file replaces the reader's error, which is still empty when the open
  // failed and the reader was never called.
  if (!file.problem().empty()) error = file.problem();
  ::unlink(path.c_str());
  if (result != SoundFileResult::READ) {
    reason = "its MP3 at " + std::to_string(sampleRate) + " Hz is refused: " + error;
    return false;
  }
  // The samples are handed back without their rate, so a file playing at any other rate has to
  // fail here.
  if (static_cast<int>(replay->sampleRate()) != sampleRate) {
    reason = "its MP3 plays at " + std::to_string(static_cast<int>(replay->sampleRate())) + " Hz";
    return false;
  }
  samples.clear();
  // A recording plays ahead: everything is due well after its length.
  const int64_t end = clock.monotonicMicros() + static_cast<int64_t>(replay->size() / replay->sampleRate() * 1e6) +
                      1000000;
  replay->takeSamples(samples, end);
  return !samples.empty();
}

double keyDownPower(const std::vector<float>& samples, double sampleRate) {
  // Power in 10 ms windows; those above half the loudest are key-down.
  const size_t window = std::max<size_t>(1, static_cast<size_t>(sampleRate / 100));
  std::vector<double> powers;
  // Only whole windows count: a shorter tail is dropped, and a signal under 10 ms yields no window
  // and a power of 0.
  for (size_t at = 0; at + window <= samples.size(); at += window) {
    double sum = 0;
    for (size_t i = at; i < at + window; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    powers.push_back(sum / window);
  }
  if (powers.empty()) return 0;
  const double loudest = *std::max_element(powers.begin(), powers.end());
  double sum = 0;
  size_t count = 0;
  // Gaps stay out of the mean. Windows of 0.5, 0.5, 0.1 and 0 give a threshold of 0.25 and a
  // result of 0.5, where a plain mean would give 0.275.
  for (double p : powers)
    if (p > loudest / 2) sum += p, ++count;
  return count ? sum / count : 0;
}

void mixIn(std::vector<float>& into, const std::vector<float>& other, size_t offset, double gain) {
  if (into.size() < offset + other.size()) into.resize(offset + other.size(), 0.0f);
  for (size_t i = 0; i < other.size(); ++i) into[offset + i] += static_cast<float>(gain * other[i]);
}

size_t lastMarkEnd(const std::vector<float>& samples) {
  float peak = 0;
  for (float v : samples) peak = std::max(peak, std::fabs(v));
  // Walks back over samples under a hundredth of the peak. The result is one past the last loud
  // sample; in total silence nothing is below the zero threshold, so the full length is returned.
  size_t end = samples.size();
  while (end > 0 && std::fabs(samples[end - 1]) < peak / 100) --end;
  return end;
}

void endAfterLastMark(std::vector<float>& samples, size_t end, double sampleRate) {
  if (end >= samples.size()) return;
  // The fade covers the last samples that are kept, 40 of them at 8000 Hz, and reaches zero on the
  // final one. A shorter signal is faded over its whole length.
  const size_t fade = std::min(end, static_cast<size_t>(0.005 * sampleRate));
  for (size_t i = 0; i < fade; ++i)
    samples[end - fade + i] *= static_cast<float>(0.5 + 0.5 * std::cos(kPi * (i + 1) / fade));
  samples.resize(end);
}

void addNoise(std::vector<float>& samples, double sampleRate, double tonePower, double snrDb, uint32_t seed) {
  // White noise of variance s^2 spreads over fs / 2: in 2500 Hz it has s^2 x 2500 / (fs / 2).
  const double in2500 = tonePower / std::pow(10.0, snrDb / 10);
  // With a tone power of 0.5 at 0 dB, the variance is 0.5 x 4000 / 2500 = 0.8 at 8000 Hz but 4.8
  // at 48000 Hz, which keeps the noise within 2500 Hz equal at both rates.
  const double deviation = std::sqrt(in2500 * (sampleRate / 2) / 2500);
  Gaussian random(seed);
  for (float& s : samples) s = static_cast<float>(s + deviation * random.next());
}

std::vector<LineSegment> unevenTiming(std::vector<LineSegment> stream, double fraction, uint32_t seed) {
  Gaussian random(seed);
  // Silence before the first mark and after the last keeps its length. Without any mark, first and
  // last both reach the end and nothing changes.
  size_t first = 0, last = stream.size();
  while (first < stream.size() && !stream[first].level) ++first;
  while (last > first && !stream[last - 1].level) --last;
  for (size_t i = first; i < last; ++i) {
    // The clamp keeps durations positive: at a fraction of 0.15, a draw of -6 gives 0.1, raised to
    // 0.3.
    double factor = std::clamp(1 + fraction * random.next(), 0.3, 1.7);
    stream[i].durationMicros = static_cast<int64_t>(stream[i].durationMicros * factor);
  }
  return stream;
}

}  // namespace tavrin::bench
