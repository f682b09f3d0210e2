// The signal finder alone: which tone it chooses, and the noise it reads
// from the spectrum.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cw/listen/front/signal_finder.h"

namespace tavrin {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 8000;

struct Tone {
  double hz;
  double amplitude;
};

// Steady tones (a carrier held down) over a little noise.
std::vector<float> tonesAudio(const std::vector<Tone>& tones, double seconds, double noiseDeviation = 0.001) {
  std::mt19937 random(5);
  std::normal_distribution<double> noise(0, noiseDeviation);
  std::vector<float> audio(static_cast<size_t>(seconds * kRate));
  for (size_t n = 0; n < audio.size(); ++n) {
    double sample = noise(random);
    for (const Tone& tone : tones) sample += tone.amplitude * std::sin(2 * kPi * tone.hz * n / kRate);
    audio[n] = static_cast<float>(sample);
  }
  return audio;
}

// Feeds the audio, the channel staying where the finder last sent it.
double pitchFound(SignalFinder& finder, const std::vector<float>& audio) {
  double channelHz = finder.operatorPitchHz();
  for (float sample : audio) {
    FinderVerdict verdict = finder.feed(sample, channelHz);
    if (verdict.follow) channelHz = verdict.followHz;
    if (verdict.found) channelHz = verdict.foundHz;
  }
  return channelHz;
}

struct ChoiceCase {
  const char* name;
  double operatorHz;
  std::vector<Tone> tones;
  double expectedHz;
};

class FinderChoice : public ::testing::TestWithParam<ChoiceCase> {};

// A tone near the operator's pitch is taken over a stronger one elsewhere;
// with none there, the strongest in the range.
TEST_P(FinderChoice, TakesTheToneTheOperatorTunedTo) {
  const ChoiceCase& c = GetParam();
  SignalFinder finder(kRate, c.operatorHz);
  const double hz = pitchFound(finder, tonesAudio(c.tones, 5.0));
  EXPECT_TRUE(finder.locked());
  EXPECT_TRUE(finder.present());
  EXPECT_NEAR(hz, c.expectedHz, 5.0);
  EXPECT_EQ(finder.atOperatorPitch(hz), std::abs(c.expectedHz - c.operatorHz) <= 60);
}

INSTANTIATE_TEST_SUITE_P(
    Tones, FinderChoice,
    ::testing::Values(ChoiceCase{"operator_over_stronger", 800, {{790, 0.07}, {1000, 0.2}}, 790},
                      ChoiceCase{"strongest_elsewhere", 800, {{500, 0.05}, {1000, 0.2}}, 1000},
                      ChoiceCase{"weak_at_operator", 600, {{620, 0.04}, {400, 0.1}, {1100, 0.1}}, 620}),
    [](const auto& info) { return std::string(info.param.name); });

// A spot worked from the band map moves the operator's pitch: the finder,
// locked on the sidetone pitch's tone, takes the one there, and keeps it.
TEST(FinderChoice, MovesToATonePutAtTheOperatorsNewPitch) {
  SignalFinder finder(kRate, 800);
  const std::vector<float> audio = tonesAudio({{800, 0.1}, {1050, 0.1}}, 5.0);
  ASSERT_NEAR(pitchFound(finder, audio), 800, 5.0);
  finder.setOperatorPitch(1050);
  // The channel goes on from the tone it was on; only the finder moves it.
  double hz = 800;
  for (float sample : audio) {
    FinderVerdict verdict = finder.feed(sample, hz);
    if (verdict.follow) hz = verdict.followHz;
    if (verdict.found) hz = verdict.foundHz;
  }
  EXPECT_NEAR(hz, 1050, 5.0);
  EXPECT_TRUE(finder.atOperatorPitch(hz));
}

// A tone keyed a quarter-second on and off, and from a second on a
// neighbour 70 Hz above held down at twice its amplitude: the channel stays
// on the tone it found at the operator's pitch, through every gap, where the
// neighbour is the loudest thing within the follow's reach.
TEST(FinderFollow, StaysOnItsToneBesideALouderNeighbour) {
  SignalFinder finder(kRate, 600);
  std::vector<float> tone = tonesAudio({{600, 0.05}}, 8.0, 0.0);
  const std::vector<float> neighbour = tonesAudio({{670, 0.1}}, 8.0);
  const size_t quarter = static_cast<size_t>(kRate / 4);
  for (size_t n = 0; n < tone.size(); ++n)
    tone[n] = ((n / quarter) % 2 == 0 ? tone[n] : 0.0f) + (n >= 4 * quarter ? neighbour[n] : 0.0f);
  double channelHz = finder.operatorPitchHz();
  double farthest = 0;
  for (float sample : tone) {
    FinderVerdict verdict = finder.feed(sample, channelHz);
    if (verdict.follow) channelHz = verdict.followHz;
    if (verdict.found) channelHz = verdict.foundHz;
    if (finder.locked()) farthest = std::max(farthest, std::abs(channelHz - 600));
  }
  EXPECT_TRUE(finder.locked());
  EXPECT_LT(farthest, 5.0);
}

// White noise of variance s^2 has the one-sided density 2 s^2 / rate: what a
// channel's floor is set from.
TEST(FinderNoise, TellsTheDensityOfWhiteNoise) {
  const double deviation = 0.05;
  SignalFinder finder(kRate, 800);
  double density = 0;
  for (float sample : tonesAudio({}, 4.0, deviation)) {
    FinderVerdict verdict = finder.feed(sample, 800);
    if (verdict.spectrum) density = verdict.noiseDensity;
  }
  EXPECT_FALSE(finder.locked());
  EXPECT_NEAR(density / (2 * deviation * deviation / kRate), 1.0, 0.15);
}

}  // namespace
}  // namespace tavrin
