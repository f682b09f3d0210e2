// The tone detector on generated audio: it finds the tone, follows it, and
// the receiver decodes what it makes of it; noise alone makes nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cw/generate/keyed_audio.h"
#include "cw/generate/signal_generator.h"
#include "cw/listen/front/tone_detector.h"
#include "support/audio_reception.h"

namespace tavrin {
namespace {

using testing::AudioReception;
using testing::keyedTextAudio;

const std::string kText = "CQ CQ DE K2XYZ K2XYZ PSE K";

ToneFigures figuresAfter(const std::vector<float>& audio, double rate, float startPitchHz, float wpm) {
  ToneDetectorSettings settings;
  settings.sampleRate = rate;
  settings.startPitchHz = startPitchHz;
  settings.startWpm = wpm;
  ToneDetector detector(settings);
  std::vector<LevelChange> changes;
  detector.process(audio.data(), audio.size(), changes);
  return detector.figures();
}

struct PitchCase {
  const char* name;
  double pitchHz;
  double rate;
};

class PitchSearch : public ::testing::TestWithParam<PitchCase> {};

// The search starts at the 800 Hz sidetone and finds the tone wherever it is in range.
TEST_P(PitchSearch, FindsTheToneAndDecodesIt) {
  const PitchCase& c = GetParam();
  std::vector<float> audio = keyedTextAudio("VVV DE K2XYZ", 20, c.rate, c.pitchHz);
  ToneFigures figures = figuresAfter(audio, c.rate, 800, 20);
  EXPECT_TRUE(figures.locked);
  EXPECT_NEAR(figures.pitchHz, c.pitchHz, 3.0);
  EXPECT_GT(figures.snrDb, 30.0f);
  AudioReception reception(20, 800);
  EXPECT_EQ(reception.receive(audio, c.rate), "VVV DE K2XYZ");
}

INSTANTIATE_TEST_SUITE_P(Pitches, PitchSearch,
                         ::testing::Values(PitchCase{"hz400", 400, 8000}, PitchCase{"hz700", 700, 48000},
                                           PitchCase{"hz1100", 1100, 8000}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DecodeCase {
  const char* name;
  float wpm;
  double rate;
  bool noisy;
  double snrDb;
};

class DecodeFromAudio : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeFromAudio, TheTextComesOutExactly) {
  const DecodeCase& c = GetParam();
  std::vector<float> audio = keyedTextAudio(kText, c.wpm, c.rate, 700, c.noisy ? &c.snrDb : nullptr, 0, 17);
  AudioReception reception(c.wpm, 800);
  EXPECT_EQ(reception.receive(audio, c.rate), kText);
  ReceiveFigures figures = reception.line->figures();
  EXPECT_TRUE(figures.toneFound);
  EXPECT_NEAR(figures.pitchHz, 700, 3.0);
  if (c.noisy) {
    EXPECT_NEAR(figures.snrDb, c.snrDb, 3.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, DecodeFromAudio,
                         ::testing::Values(DecodeCase{"clean15wpm", 15, 8000, false, 0},
                                           DecodeCase{"clean35wpm", 35, 48000, false, 0},
                                           DecodeCase{"plus6dB", 25, 8000, true, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

struct NothingCase {
  const char* name;
  bool noisy;
  double rate;
};

class NoToneNoText : public ::testing::TestWithParam<NothingCase> {};

TEST_P(NoToneNoText, GivesNoCharacters) {
  const NothingCase& c = GetParam();
  // Ten seconds of silence or of white noise as loud as a tone at -3 dB would face.
  std::vector<float> audio(static_cast<size_t>(10 * c.rate), 0.0f);
  if (c.noisy) {
    KeyedAudioOptions options;
    options.sampleRate = c.rate;
    options.noise = true;
    options.snrDb = -3;
    options.noiseSeed = 5;
    audio = renderKeyedAudio({{0, 10000000}}, options);
  }
  AudioReception reception(20, 800);
  EXPECT_EQ(reception.receive(audio, c.rate), "");
  EXPECT_FALSE(reception.line->figures().toneFound);
}

INSTANTIATE_TEST_SUITE_P(Inputs, NoToneNoText,
                         ::testing::Values(NothingCase{"silence", false, 8000}, NothingCase{"noise8k", true, 8000},
                                           NothingCase{"noise48k", true, 48000}),
                         [](const auto& info) { return std::string(info.param.name); });

// A tone 80 Hz above the sidetone pitch that drifts down by 100 Hz while the
// text is sent: found, followed, decoded.
TEST(ToneDetector, FollowsADriftingTone) {
  const std::string text = "TEST DE K2XYZ K2XYZ NAME ANNA ANNA QTH BERN BERN HW? K";
  std::vector<float> audio = keyedTextAudio(text, 25, 8000, 880, nullptr, 0, 3);
  const double seconds = audio.size() / 8000.0;
  const double drift = -100.0 / seconds;
  audio = keyedTextAudio(text, 25, 8000, 880, nullptr, drift, 3);
  AudioReception reception(25, 800);
  EXPECT_EQ(reception.receive(audio, 8000), text);
  EXPECT_NEAR(reception.line->figures().pitchHz, 780, 5.0);
}

// The detector reports each change once, in order, alternating.
TEST(ToneDetector, ChangesAlternateAndMoveForward) {
  std::vector<float> audio = keyedTextAudio("PARIS PARIS", 20, 8000, 600);
  ToneDetectorSettings settings;
  settings.sampleRate = 8000;
  settings.startPitchHz = 600;
  settings.startWpm = 20;
  ToneDetector detector(settings);
  std::vector<LevelChange> changes;
  // In uneven pieces, as a sound card delivers them.
  for (size_t at = 0, piece = 1; at < audio.size(); at += piece, piece = piece * 7 % 331 + 1)
    detector.process(audio.data() + at, std::min(piece, audio.size() - at), changes);
  ASSERT_FALSE(changes.empty());
  int level = 0;
  int64_t last = 0;
  for (const LevelChange& change : changes) {
    EXPECT_NE(change.level, level);
    EXPECT_GT(change.sample, last);
    level = change.level;
    last = change.sample;
  }
  EXPECT_EQ(level, 0);
  // "PARIS" is 10 dots and 4 dashes a word: 28 marks, 56 changes.
  EXPECT_EQ(changes.size(), 56u);
  EXPECT_EQ(detector.samplesFed(), static_cast<int64_t>(audio.size()));
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// In the audio's own time (samples, not the machine's clock): the line falls
// at most 50 ms after a mark ends, at slow, middle and fast speeds.
class LineLag : public ::testing::TestWithParam<float> {};

TEST_P(LineLag, IsAtMostFiftyMilliseconds) {
  const float wpm = GetParam();
  KeyedStreamOptions stream;
  stream.text = "PARIS CQ DE K2XYZ";
  stream.startWpm = stream.endWpm = wpm;
  std::vector<LineSegment> segments = generateKeyedStream(stream);
  KeyedAudioOptions options;
  options.sampleRate = 8000;
  std::vector<float> audio = renderKeyedAudio(segments, options);
  ToneDetectorSettings settings;
  settings.sampleRate = 8000;
  settings.startPitchHz = 700;
  settings.startWpm = wpm;
  ToneDetector detector(settings);
  std::vector<LevelChange> changes;
  detector.process(audio.data(), audio.size(), changes);

  std::vector<double> markEnds;
  double t = 0;
  for (const LineSegment& s : segments) {
    t += s.durationMicros / 1e6;
    if (s.level) markEnds.push_back(t);
  }
  std::vector<double> falls;
  for (const LevelChange& change : changes)
    if (change.level == 0) falls.push_back(change.sample / 8000.0);
  // At the fastest speeds the first dot passes while the tone is being found.
  ASSERT_GE(falls.size() + 1, markEnds.size());
  for (double fall : falls) {
    auto end = std::upper_bound(markEnds.begin(), markEnds.end(), fall);
    ASSERT_NE(end, markEnds.begin()) << "a fall before any mark ended, at " << fall;
    EXPECT_LE(fall - *std::prev(end), 0.050) << "fall at " << fall;
  }
}

INSTANTIATE_TEST_SUITE_P(Speeds, LineLag, ::testing::Values(12.0f, 15.0f, 25.0f, 35.0f, 50.0f));

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// Away from the sidetone pitch: a second station, twice as strong and far
// from the first, is taken after a few seconds; until then the first one
// keeps the line.
TEST(ToneDetector, TakesAStrongerSignalElsewhereAfterAFewSeconds) {
  const double rate = 8000;
  std::vector<float> first = testing::keyedTextAudio("VVV VVV VVV VVV VVV VVV VVV VVV VVV VVV", 20, rate, 600);
  std::vector<float> second = testing::keyedTextAudio("TEST TEST TEST TEST TEST TEST TEST", 20, rate, 1000);
  // The second starts two seconds in, at twice the amplitude.
  const size_t offset = static_cast<size_t>(2 * rate);
  std::vector<float> both(std::max(first.size(), offset + second.size()), 0.0f);
  for (size_t i = 0; i < first.size(); ++i) both[i] += first[i];
  for (size_t i = 0; i < second.size(); ++i) both[offset + i] += 2.0f * second[i];

  ToneDetectorSettings settings;
  settings.sampleRate = rate;
  settings.startPitchHz = 800;
  settings.startWpm = 20;
  ToneDetector detector(settings);
  std::vector<LevelChange> changes;
  auto pitchAt = [&](double seconds) {
    size_t upTo = std::min(both.size(), static_cast<size_t>(seconds * rate));
    size_t from = static_cast<size_t>(detector.samplesFed());
    if (upTo > from) detector.process(both.data() + from, upTo - from, changes);
    return detector.figures().pitchHz;
  };
  EXPECT_NEAR(pitchAt(1.9), 600, 3);
  EXPECT_NEAR(pitchAt(3.5), 600, 3);  // not at once
  EXPECT_NEAR(pitchAt(9.0), 1000, 3);
}

}  // namespace
}  // namespace tavrin
