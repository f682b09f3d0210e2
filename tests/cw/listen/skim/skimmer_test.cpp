// The skimmer over a few stations: each one calling is spotted once, at its
// own pitch, with the frequency the dial and the sideband give, and each
// channel's copy is told over by over.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cw/generate/keyed_audio.h"
#include "cw/listen/skim/skimmer.h"
#include "cw/generate/signal_generator.h"

namespace tavrin {
namespace {

// Runs the whole skimmer over synthetic audio and checks the spots and texts it hands back. band()
// renders each station's keying, mixes the stations and adds noise; skim() feeds that to a Skimmer
// and gathers what its two callbacks deliver; the tests then search that record. Real audio is one
// float a frame and I/Q two interleaved, so the flag given to band() and the settings given to
// skim() must agree. Fixed seeds repeat the same input on each run.
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 8000;

struct Station {
  const char* call;
  double pitchHz;  // negative: below an I/Q centre
  float wpm;
};

// Each station calling CQ twice at +6 dB in one white noise, as real audio or as I/Q.
std::vector<float> band(const std::vector<Station>& stations, bool iq) {
  const double deviation = 0.02;
  std::vector<float> mixed;
  uint32_t seed = 1;
  for (const Station& s : stations) {
    KeyedStreamOptions stream;
    stream.text = std::string("CQ CQ DE ") + s.call + " " + s.call + " K";
    stream.startWpm = stream.endWpm = s.wpm;
    // Read before the seed moves on, so three stations start staggered, with lead-ins of 0.8, 1.1
    // and 1.4 s.
    stream.leadInSeconds = 0.5 + 0.3 * seed;
    stream.seed = ++seed;
    const std::vector<LineSegment> keyed = generateKeyedStream(stream);
    KeyedAudioOptions audio;
    audio.sampleRate = kRate;
    audio.pitchHz = std::abs(s.pitchHz);
    const double snr = std::pow(10.0, 0.6);
    // The SNR is taken in 2500 Hz. Real noise spreads deviation² over half the rate and a real
    // tone carries amplitude² / 2; I/Q noise spreads twice deviation² over the full rate and a
    // complex tone carries amplitude². At +6 dB that gives about 0.045 for real audio and 0.032
    // for I/Q.
    audio.amplitude = iq ? std::sqrt(snr * 2 * deviation * deviation * 2500 / kRate)
                         : std::sqrt(2 * snr * deviation * deviation * 5000 / kRate);
    const std::vector<float> tone = renderKeyedAudio(keyed, audio);
    // For I/Q the same keying on a complex carrier: I the cosine, Q the sine
    // (its sign saying on which side of the centre).
    const size_t width = iq ? 2 : 1;
    // The mix grows to the longest station; a shorter one leaves the tail as it was.
    if (mixed.size() < tone.size() * width) mixed.resize(tone.size() * width, 0.0f);
    for (size_t i = 0; i < tone.size(); ++i) {
      if (!iq) {
        mixed[i] += tone[i];
        continue;
      }
      const double phase = 2 * kPi * s.pitchHz * static_cast<double>(i) / kRate;
      // The rendered tone only tells where the key is down: a sample that is not zero gets the
      // full amplitude, whatever its own level.
      const float envelope = std::abs(tone[i]) > 0 ? static_cast<float>(audio.amplitude) : 0.0f;
      const bool keyedDown = std::abs(tone[i]) > 1e-9f;
      mixed[2 * i] += keyedDown ? envelope * static_cast<float>(std::cos(phase)) : 0.0f;
      mixed[2 * i + 1] += keyedDown ? envelope * static_cast<float>(std::sin(phase)) : 0.0f;
    }
  }
  // One more second for either layout, holding noise alone once the loop below has run.
  mixed.resize(mixed.size() + static_cast<size_t>(kRate) * (iq ? 2 : 1), 0.0f);
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0, static_cast<float>(deviation));
  for (float& x : mixed) x += noise(random);
  return mixed;
}

struct Heard {
  std::vector<Spot> spots;
  std::vector<ChannelText> overs;
};

// The width must match how the samples were laid out: process() is given a count of frames, while
// the pointer moves by frames times width.
Heard skim(const std::vector<float>& samples, SkimmerSettings settings) {
  Heard heard;
  Skimmer skimmer(settings, [&](const Spot& spot) { heard.spots.push_back(spot); },
                  [&](const ChannelText& text) { heard.overs.push_back(text); });
  const size_t width = static_cast<size_t>(settings.channels);
  const size_t frames = samples.size() / width;
  // In pieces of 10 ms, as a sound card hands them over.
  for (size_t at = 0; at < frames; at += 80) skimmer.process(samples.data() + at * width, std::min<size_t>(80, frames - at));
  // Comes before the return so that whatever the skimmer delivers on finishing is in the record
  // too.
  skimmer.finish();
  return heard;
}

// The first spot with exactly this call, or null. The pointer leads into `heard`, which must
// outlive it.
const Spot* spotOf(const Heard& heard, const std::string& call) {
  for (const Spot& spot : heard.spots)
    if (spot.call == call) return &spot;
  return nullptr;
}

const std::vector<Station> kStations = {{"K2XYZ", 600, 22}, {"EA8/OH2ABC", 720, 30}, {"W3LPL/4", 1300, 18}};

TEST(SkimmerTest, SpotsEveryStationCallingOnceAtItsPitchAndTellsItsCopy) {
  SkimmerSettings settings;
  settings.sampleRate = kRate;
  // Whole seconds from a fixed start: sample 16000 gives 1700000002.
  settings.utcSeconds = [](int64_t sample) { return 1700000000 + sample / static_cast<int64_t>(kRate); };
  const Heard heard = skim(band(kStations, false), settings);
  // With each distinct call also found below, an equal count rules out repeats and false calls.
  EXPECT_EQ(heard.spots.size(), kStations.size());
  for (const Station& s : kStations) {
    const Spot* spot = spotOf(heard, s.call);
    ASSERT_NE(spot, nullptr) << s.call;
    EXPECT_NEAR(spot->pitchHz, s.pitchHz, 10) << s.call;
    EXPECT_FALSE(spot->dialKnown);
    EXPECT_EQ(spot->kind, SpotKind::Cq);
    EXPECT_NEAR(spot->wpm, s.wpm, 3) << s.call;
    EXPECT_GE(spot->utcSeconds, 1700000000);
    const std::string sent = std::string("CQ CQ DE ") + s.call + " " + s.call + " K";
    std::string copied;
    // Overs are joined in the order told. The stations lie at least 120 Hz apart, so 10 Hz keeps
    // their copies separate.
    for (const ChannelText& over : heard.overs)
      if (std::abs(over.pitchHz - s.pitchHz) < 10) copied += over.text;
    EXPECT_LE(editDistance(copied, sent), 2u) << copied;
  }
}

TEST(SkimmerTest, NoiseAloneSpotsNothingAndTellsNoOver) {
  SkimmerSettings settings;
  settings.sampleRate = kRate;
  std::vector<float> hiss(static_cast<size_t>(120 * kRate));
  std::mt19937 random(9);
  std::normal_distribution<float> noise(0, 0.02f);
  for (float& x : hiss) x = noise(random);
  const Heard heard = skim(hiss, settings);
  EXPECT_TRUE(heard.spots.empty());
  std::string told;
  for (const ChannelText& over : heard.overs) told += over.text;
  EXPECT_EQ(told, "");
}

TEST(SkimmerTest, TheDialAndTheSidebandGiveTheFrequency) {
  struct DialCase {
    int sign;
    double expectedKhz;
  };
  // The 600 Hz pitch is added to the dial or taken from it: 14025.0 + 0.6 or 14025.0 - 0.6 kHz.
  for (const DialCase& c : {DialCase{1, 14025.6}, DialCase{-1, 14024.4}}) {
    SkimmerSettings settings;
    settings.sampleRate = kRate;
    settings.dial = [&] { return DialReading{true, 14025.0, c.sign}; };
    const Heard heard = skim(band({kStations[0]}, false), settings);
    ASSERT_EQ(heard.spots.size(), 1u);
    EXPECT_TRUE(heard.spots[0].dialKnown);
    EXPECT_NEAR(heard.spots[0].frequencyKhz, c.expectedKhz, 0.01) << c.sign;
  }
}

TEST(SkimmerTest, IqStationsEitherSideOfTheCentreAreSpottedAtTheirOffsets) {
  const std::vector<Station> stations = {{"K2XYZ", -1500, 25}, {"G4ABC", 900, 25}};
  SkimmerSettings settings;
  settings.sampleRate = kRate;
  settings.channels = 2;
  settings.iq = true;
  settings.dial = [] { return DialReading{true, 7030.0, 1}; };
  const Heard heard = skim(band(stations, true), settings);
  for (const Station& s : stations) {
    const Spot* spot = spotOf(heard, s.call);
    ASSERT_NE(spot, nullptr) << s.call;
    EXPECT_NEAR(spot->pitchHz, s.pitchHz, 10) << s.call;
    // The pitch carries its side of the centre: -1500 Hz gives 7028.5 kHz and 900 Hz gives 7030.9.
    EXPECT_NEAR(spot->frequencyKhz, 7030.0 + s.pitchHz / 1000, 0.01) << s.call;
  }
}

}  // namespace
}  // namespace tavrin
