// The hard line alone: the comparator's hysteresis and the glitch filter
// that drops what is shorter than its hold.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cw/listen/front/hard_line.h"

namespace tavrin {
namespace {

constexpr double kRate = 1000;        // baseband samples a second
constexpr double kDotSamples = 48;    // 25 WPM
constexpr int kFilterLength = 38;
constexpr double kNoise = 1;          // mean envelope of the floor
constexpr double kAmplitude = 10;     // of the mark
const double kNoisePower = 4 / 3.14159265358979323846;

struct Run {
  double envelope;
  int samples;
};

// The line's steps over runs of a steady envelope, the first sample counted as 1.
std::vector<LineStep> stepsOf(HardLine& line, const std::vector<Run>& runs, bool open = true) {
  std::vector<LineStep> steps;
  int64_t count = 0;
  for (const Run& run : runs) {
    for (int i = 0; i < run.samples; ++i) {
      ++count;
      line.compare(run.envelope, kAmplitude, kNoisePower, kNoise, open);
      LineStep step = line.settle(kDotSamples, kFilterLength, count, count * 48);
      if (step.changed) steps.push_back(step);
    }
  }
  return steps;
}

struct SpikeCase {
  const char* name;
  int spikeSamples;
  bool kept;
};

class GlitchFilter : public ::testing::TestWithParam<SpikeCase> {};

// A mark shorter than the hold is a spike and never reaches the line; one as
// long is a mark, starting where the comparator rose.
TEST_P(GlitchFilter, DropsWhatIsShorterThanTheHold) {
  const SpikeCase& c = GetParam();
  HardLine line(kRate);
  ASSERT_EQ(line.holdSamples(kDotSamples, kFilterLength), 14);
  std::vector<LineStep> steps = stepsOf(line, {{kNoise, 200}, {kAmplitude, c.spikeSamples}, {kNoise, 200}});
  if (!c.kept) {
    EXPECT_TRUE(steps.empty());
    return;
  }
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].level, 1);
  EXPECT_EQ(steps[0].since, 200);  // the first loud sample, counted from 0
  EXPECT_EQ(steps[0].runLength, 200);
  EXPECT_EQ(steps[1].level, 0);
  EXPECT_EQ(steps[1].runLength, c.spikeSamples);
  EXPECT_GT(steps[1].stamp, steps[0].stamp);
}

INSTANTIATE_TEST_SUITE_P(Spikes, GlitchFilter,
                         ::testing::Values(SpikeCase{"one_sample", 1, false}, SpikeCase{"under_the_hold", 13, false},
                                           SpikeCase{"the_hold", 14, true}, SpikeCase{"a_dash", 144, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An envelope wavering about the threshold, within the hysteresis, keeps the
// line where it is; a closed line stays at space whatever it hears.
TEST(HardLine, HysteresisHoldsAndAClosedLineStaysDown) {
  const double threshold = std::sqrt(kAmplitude * kAmplitude / 4 + kNoisePower);
  const double inside = 0.4 * 0.05 * kAmplitude;  // well within the hysteresis either way
  HardLine line(kRate);
  std::vector<LineStep> steps = stepsOf(line, {{kAmplitude, 100}, {threshold - inside, 100}, {threshold + inside, 100}});
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].level, 1);
  EXPECT_EQ(line.level(), 1);

  HardLine closed(kRate);
  EXPECT_TRUE(stepsOf(closed, {{kAmplitude, 300}}, false).empty());
  EXPECT_EQ(closed.comparator(), 0);
}

}  // namespace
}  // namespace tavrin
