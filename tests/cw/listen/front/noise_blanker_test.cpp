// The noise blanker: a crash far above the band is cut out before any
// narrow filter; a keyed signal, however far it rises above the silence or
// noise before it (but for the first milliseconds of its first mark after a
// silence), and noise alone pass untouched.

#include "cw/listen/front/noise_blanker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/audio_reception.h"

namespace tavrin {
namespace {

constexpr const char* kText = "TEST DE W1AW 5NN";

struct Crash {
  double atSeconds, lengthMs;
};

// Bursts of white noise `overDb` above a tone of amplitude 1, over the whole band.
void addBursts(std::vector<float>& samples, double rate, const std::vector<Crash>& crashes, double overDb) {
  std::mt19937 engine(11);
  std::normal_distribution<double> gaussian(0, std::sqrt(0.5 * std::pow(10.0, overDb / 10)));
  for (const Crash& c : crashes) {
    const size_t start = static_cast<size_t>(c.atSeconds * rate);
    for (size_t i = 0; i < static_cast<size_t>(c.lengthMs / 1000 * rate) && start + i < samples.size(); ++i)
      samples[start + i] += static_cast<float>(gaussian(engine));
  }
}

// The blanker over the whole sound in pieces of 10 ms, as the receive loop
// hands them on; the delay taken off, so that the output (and the flags of
// what was cut) lines up with the input.
std::vector<float> blanked(const std::vector<float>& input, double rate, NoiseBlanker& blanker,
                           std::vector<uint8_t>& cut) {
  std::vector<float> out = input;
  out.resize(input.size() + blanker.delaySamples(), 0.0f);
  cut.assign(out.size(), 0);
  const size_t piece = static_cast<size_t>(rate / 100);
  for (size_t at = 0; at < out.size(); at += piece)
    blanker.process(out.data() + at, std::min(piece, out.size() - at), cut.data() + at);
  out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(blanker.delaySamples()));
  cut.erase(cut.begin(), cut.begin() + static_cast<std::ptrdiff_t>(blanker.delaySamples()));
  return out;
}

struct BlankerCase {
  const char* name;
  double rate;
  float wpm;
  double snrDb;  // 99: no noise
  std::vector<Crash> crashes;
};

class NoiseBlanking : public ::testing::TestWithParam<BlankerCase> {};

TEST_P(NoiseBlanking, CutsTheCrashesAndNothingElse) {
  const BlankerCase& c = GetParam();
  const double* snr = c.snrDb < 99 ? &c.snrDb : nullptr;
  const std::vector<float> clean = testing::keyedTextAudio(kText, c.wpm, c.rate, 700);
  std::vector<float> input = testing::keyedTextAudio(kText, c.wpm, c.rate, 700, snr);
  addBursts(input, c.rate, c.crashes, 20);
  NoiseBlankerSettings settings;
  settings.sampleRate = c.rate;
  NoiseBlanker blanker(settings);
  std::vector<uint8_t> cut;
  const std::vector<float> out = blanked(input, c.rate, blanker, cut);
  ASSERT_EQ(out.size(), input.size());
  // Every crash cut out whole, and nothing else touched beyond its guards.
  std::vector<bool> inCrash(input.size(), false);
  const size_t guard = static_cast<size_t>(3e-3 * c.rate);
  for (const Crash& crash : c.crashes) {
    const size_t start = static_cast<size_t>(crash.atSeconds * c.rate);
    const size_t end = start + static_cast<size_t>(crash.lengthMs / 1000 * c.rate);
    size_t kept = 0;
    for (size_t i = start; i < end; ++i) kept += out[i] != 0.0f || !cut[i];
    EXPECT_EQ(kept, 0u) << "samples of the crash at " << crash.atSeconds << " s kept";
    for (size_t i = start > guard ? start - guard : 0; i < std::min(end + guard, input.size()); ++i) inCrash[i] = true;
  }
  // A strong signal's first mark after a silence rises far above the band:
  // its first milliseconds, gone out before it is seen to stay, may be cut.
  const NoiseBlankerSettings defaults;
  const size_t onset =
      static_cast<size_t>((defaults.longestBurstSeconds - defaults.delaySeconds + 3 * defaults.guardSeconds) * c.rate);
  float peak = 0;
  for (float x : clean) peak = std::max(peak, std::fabs(x));
  for (size_t i = 0, quiet = 0; i < clean.size(); ++i) {
    if (std::fabs(clean[i]) < 0.3f * peak) {
      ++quiet;
      continue;
    }
    if (quiet > static_cast<size_t>(0.3 * c.rate))
      for (size_t k = i > guard ? i - guard : 0; k < std::min(i + onset, input.size()); ++k) inCrash[k] = true;
    quiet = 0;
  }
  size_t touched = 0;
  for (size_t i = 0; i < input.size(); ++i)
    if (!inCrash[i] && (out[i] != input[i] || cut[i])) ++touched;
  EXPECT_EQ(touched, 0u) << "samples cut outside the crashes";
  EXPECT_EQ(blanker.bursts(), c.crashes.size());
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, NoiseBlanking,
    ::testing::Values(BlankerCase{"cleanSignalAlone8kHz", 8000, 25, 99, {}},
                      BlankerCase{"cleanFastSignalAlone48kHz", 48000, 50, 99, {}},
                      BlankerCase{"signalInNoise8kHz", 8000, 25, 6, {}},
                      BlankerCase{"crashesInNoise8kHz", 8000, 25, 6, {{0.7, 2}, {1.3, 20}, {2.05, 8}}},
                      BlankerCase{"crashesInNoise48kHz", 48000, 25, 0, {{0.6, 5}, {1.1, 15}, {1.9, 20}}},
                      BlankerCase{"crashesOnACleanSignal48kHz", 48000, 25, 99, {{0.8, 3}, {1.25, 20}}}),
    [](const ::testing::TestParamInfo<BlankerCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin
