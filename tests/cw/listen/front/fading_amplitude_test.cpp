// The evidence for a mark under fading: the marks of a signal that falls,
// rises or swings by 12 to 20 dB still weigh as marks and the gaps as gaps,
// though the mark level the ladder is told stays where the signal began (as
// the levels trail a fade).  A single amplitude held there read a mark 6 dB
// or more under it as a space.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <deque>
#include <functional>
#include <random>
#include <vector>

#include "cw/listen/front/fading_amplitude.h"

namespace tavrin {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 1000;     // baseband samples a second
constexpr int kDot = 48;           // samples: 25 WPM
constexpr int kBox = 38;           // the matched filter, most of a dot
constexpr int kStep = 5;           // a piece of evidence every 5 ms
constexpr double kNoisePower = 1;  // at the box's output
constexpr double kStartDb = 24;    // the mark's power over the noise's there, at the start

struct FadeCase {
  const char* name;
  std::function<double(double)> gainDb;  // of time in seconds
  double leastRight;                     // the share of marks and gaps read the right way
};

// Dots and dashes with letter gaps, E T E T ...: each element then three
// units of gap.
bool keyedAt(int sample) {
  const int unit = sample / kDot;
  const int cycle = unit % 10;  // dot, gap x3, dash x3, gap x3
  return cycle == 0 || (cycle >= 4 && cycle < 7);
}

class FadingEvidence : public ::testing::TestWithParam<FadeCase> {};

TEST_P(FadingEvidence, MarksWeighAsMarksThroughTheFade) {
  const FadeCase& c = GetParam();
  std::mt19937 random(7);
  // Noise of unit power through a box of kBox samples: kBox times that in each sample.
  std::normal_distribution<double> quadrature(0, std::sqrt(kNoisePower * kBox / 2));
  const double startAmplitude = std::sqrt(kNoisePower * std::pow(10.0, kStartDb / 10));
  FadingAmplitude fading(kStep / kRate);
  std::deque<std::complex<double>> box;
  std::complex<double> sum(0, 0);
  const int samples = static_cast<int>(8 * kRate);
  // Per element and gap (numbered by where it starts): the evidence over its middle.
  std::vector<double> evidence(static_cast<size_t>(samples), 0.0);
  for (int n = 0; n < samples; ++n) {
    const double amplitude = startAmplitude * std::pow(10.0, c.gainDb(n / kRate) / 20);
    std::complex<double> y(quadrature(random), quadrature(random));
    if (keyedAt(n)) y += amplitude;
    box.push_back(y);
    sum += y;
    if (box.size() > kBox) sum -= box.front(), box.pop_front();
    if (n % kStep != 0 || n < kBox) continue;
    const double ratio = fading.weigh(std::abs(sum) / kBox, kNoisePower, startAmplitude, static_cast<double>(kStep) / kBox,
                                      2.0 * kDot / kStep);
    // The box's output stands for the moment half its length back.
    const int moment = n - kBox / 2;
    const int unit = moment / kDot, within = moment % kDot;
    if (within < kDot / 4 || within >= 3 * kDot / 4) continue;  // the middle of a unit only
    int start = unit;
    while (start > 0 && keyedAt((start - 1) * kDot) == keyedAt(unit * kDot)) --start;
    evidence[static_cast<size_t>(start)] += ratio;
  }
  int right = 0, counted = 0;
  for (int unit = static_cast<int>(kRate / kDot); unit < samples / kDot - 4; ++unit) {
    if (unit > 0 && keyedAt((unit - 1) * kDot) == keyedAt(unit * kDot)) continue;  // not a run's start
    ++counted;
    right += (evidence[static_cast<size_t>(unit)] > 0) == keyedAt(unit * kDot);
  }
  EXPECT_GE(static_cast<double>(right) / counted, c.leastRight) << right << " of " << counted;
}

INSTANTIATE_TEST_SUITE_P(
    Fading, FadingEvidence,
    ::testing::Values(FadeCase{"steady", [](double) { return 0.0; }, 1.0},
                      FadeCase{"falling12dB", [](double t) { return -12 * std::clamp((t - 1) / 0.3, 0.0, 1.0); }, 0.95},
                      FadeCase{"rising20dB", [](double t) { return -20 + 20 * std::clamp((t - 1) / 0.5, 0.0, 1.0); }, 0.95},
                      FadeCase{"swinging15dB", [](double t) { return -7.5 * (1 - std::cos(2 * kPi * 0.5 * t)); }, 0.95}),
    [](const ::testing::TestParamInfo<FadeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin
