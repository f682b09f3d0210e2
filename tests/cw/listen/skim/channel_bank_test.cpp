// The skimmer's front: the channel bank splits the band so that a tone comes
// out of the channel at its frequency alone, and the carrier finder marks
// every keyed carrier and nothing in noise.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "cw/generate/keyed_audio.h"
#include "cw/listen/skim/carrier_finder.h"
#include "cw/listen/skim/channel_bank.h"
#include "cw/generate/signal_generator.h"

namespace tavrin {
namespace {

using Complex = std::complex<float>;
constexpr double kPi = 3.14159265358979323846;

struct BankCase {
  const char* name;
  double rate;
  double toneHz;  // negative: below an I/Q centre
  bool iq;
};

class ChannelBankTest : public ::testing::TestWithParam<BankCase> {};

// Every channel's mean amplitude over the second half of a second of a tone.
std::vector<double> channelLevels(const BankCase& c, ChannelBank& bank) {
  std::vector<Complex> samples(static_cast<size_t>(c.rate));
  for (size_t i = 0; i < samples.size(); ++i) {
    const double phase = 2 * kPi * c.toneHz * static_cast<double>(i) / c.rate;
    samples[i] = c.iq ? Complex(static_cast<float>(0.5 * std::cos(phase)), static_cast<float>(0.5 * std::sin(phase)))
                      : Complex(static_cast<float>(std::cos(phase)), 0);
  }
  std::vector<double> level(static_cast<size_t>(bank.channels()), 0);
  int frames = 0;
  bank.process(samples.data(), samples.size(), [&](const std::vector<Complex>& frame) {
    if (++frames < bank.outputRate() / 2) return;
    for (size_t k = 0; k < frame.size(); ++k) level[k] += std::abs(frame[k]);
  });
  for (double& l : level) l /= bank.outputRate() / 2;
  return level;
}

TEST_P(ChannelBankTest, ATonePassesWholeThroughItsOwnChannelAndNoFartherOne) {
  const BankCase& c = GetParam();
  ChannelBankSettings settings;
  settings.sampleRate = c.rate;
  ChannelBank bank(settings);
  EXPECT_NEAR(bank.outputRate(), 1000, 60);
  const std::vector<double> level = channelLevels(c, bank);
  const int own = bank.channelNear(c.toneHz);
  EXPECT_LT(std::abs(bank.centreHz(own) - c.toneHz), bank.spacingHz() / 2 + 1e-6);
  // A real tone of amplitude 1 is two halves; an I/Q tone of 0.5 one.
  EXPECT_NEAR(level[static_cast<size_t>(own)], 0.5, 0.05) << c.name;
  for (int k = 0; k < bank.channels(); ++k) {
    const double apart = std::abs(bank.centreHz(k) - c.toneHz);
    // Real audio's mirror at minus the tone's frequency is the same tone.
    const double fromMirror = c.iq ? 1e9 : std::abs(bank.centreHz(k) + c.toneHz);
    if (apart >= 100 && fromMirror >= 100) {
      EXPECT_LT(level[static_cast<size_t>(k)], 0.005) << c.name << " channel at " << bank.centreHz(k) << " Hz";
    }
  }
}

const BankCase kBankCases[] = {
    {"rig_8k_on_centre", 8000, 700, false},
    {"rig_8k_between_centres", 8000, 725, false},
    {"wide_48k", 48000, 14013, false},
    {"wide_44k1", 44100, 3333, false},
    {"iq_96k_below_centre", 96000, -31234, true},
    {"iq_96k_above_centre", 96000, 40020, true},
};

INSTANTIATE_TEST_SUITE_P(Tones, ChannelBankTest, ::testing::ValuesIn(kBankCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Keyed audio for the finder: stations at these pitches and SNRs, in one noise.
std::vector<Complex> keyedBand(double rate, const std::vector<std::pair<double, double>>& pitchAndSnr, double seconds) {
  std::vector<float> band(static_cast<size_t>(seconds * rate), 0.0f);
  const double deviation = 0.02;
  uint32_t seed = 7;
  for (const auto& [pitch, snr] : pitchAndSnr) {
    KeyedStreamOptions stream;
    stream.text = "CQ CQ DE K2XYZ K2XYZ K CQ CQ DE K2XYZ K2XYZ K";
    stream.startWpm = stream.endWpm = 25;
    stream.seed = ++seed;
    KeyedAudioOptions audio;
    audio.sampleRate = rate;
    audio.pitchHz = pitch;
    audio.amplitude = std::sqrt(2 * std::pow(10, snr / 10) * deviation * deviation * 5000 / rate);
    const std::vector<float> keyed = renderKeyedAudio(generateKeyedStream(stream), audio);
    for (size_t i = 0; i < std::min(keyed.size(), band.size()); ++i) band[i] += keyed[i];
  }
  std::mt19937 random(3);
  std::normal_distribution<float> noise(0, static_cast<float>(deviation));
  std::vector<Complex> samples(band.size());
  for (size_t i = 0; i < band.size(); ++i) samples[i] = Complex(band[i] + noise(random), 0);
  return samples;
}

// Every carrier the finder reported in the last `seconds` of the band.
std::vector<Carrier> carriersSeen(const std::vector<Complex>& samples, double rate) {
  CarrierFinderSettings settings;
  settings.sampleRate = rate;
  settings.lowestHz = 200;
  settings.highestHz = rate / 2 - 200;
  CarrierFinder finder(settings);
  std::vector<Carrier> seen;
  for (size_t at = 0; at < samples.size(); at += 80)
    if (finder.process(samples.data() + at, std::min<size_t>(80, samples.size() - at)))
      for (const Carrier& carrier : finder.carriers())
        if (std::none_of(seen.begin(), seen.end(), [&](const Carrier& s) { return std::abs(s.hz - carrier.hz) < 40; }))
          seen.push_back(carrier);
  return seen;
}

TEST(CarrierFinderTest, NoiseAloneHoldsNoCarrier) {
  EXPECT_TRUE(carriersSeen(keyedBand(8000, {}, 60), 8000).empty());
}

TEST(CarrierFinderTest, FindsEveryKeyedStationAndNoSidebandOfAStrongOne) {
  // A +20 dB station 100 Hz from a 0 dB one, and a -6 dB one farther up.
  const std::vector<std::pair<double, double>> stations = {{700, 20}, {800, 0}, {1500, -6}};
  const std::vector<Carrier> seen = carriersSeen(keyedBand(8000, stations, 20), 8000);
  EXPECT_EQ(seen.size(), stations.size());
  for (const auto& [pitch, snr] : stations) {
    const bool found = std::any_of(seen.begin(), seen.end(), [&](const Carrier& c) { return std::abs(c.hz - pitch) < 8; });
    EXPECT_TRUE(found) << pitch << " Hz at " << snr << " dB";
  }
}

}  // namespace
}  // namespace tavrin
