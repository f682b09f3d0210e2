// The receiver's front end on audio that real senders and radios make: the
// carrier's phase restarted at every element or jumping inside a dash, a
// chirp, a burst of static, the first character sent before the tone was
// found, and a neighbour near the wanted station.  Each case is decoded by the
// whole receive path and must come out as sent.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cw/generate/keyed_audio.h"
#include "cw/listen/front/tone_detector.h"
#include "support/audio_reception.h"

namespace tavrin {
namespace {

using testing::AudioReception;
using testing::editDistance;
using Phase = KeyedAudioOptions::Phase;

// Characters inserted, dropped or changed to make one text of the other.

const std::string kText = "CQ CQ DE K2XYZ K2XYZ PSE K";

struct PhaseCase {
  const char* name;
  float wpm;
  double rate;
  Phase phase;
  double jumpDegrees;  // inside every dash
  double chirpHz;
  bool noisy;
  double snrDb;
};

class PhaseIndependence : public ::testing::TestWithParam<PhaseCase> {};

// No decision rests on the carrier's phase carrying on from element to
// element or through an element.
TEST_P(PhaseIndependence, TheTextComesOutAsSent) {
  const PhaseCase& c = GetParam();
  KeyedAudioOptions audio;
  audio.sampleRate = c.rate;
  audio.pitchHz = 600;
  audio.phase = c.phase;
  audio.phaseJumpDegrees = c.jumpDegrees;
  audio.jumpMarksFromSeconds = 2.0 * 1.2 / c.wpm;  // the dashes
  audio.chirpHz = c.chirpHz;
  audio.noise = c.noisy;
  audio.snrDb = c.snrDb;
  audio.noiseSeed = 23;
  std::vector<float> samples = testing::keyedTextAudio(kText, c.wpm, audio);
  AudioReception reception(c.wpm, 600);
  EXPECT_EQ(reception.receive(samples, c.rate), kText);
  ReceiveFigures figures = reception.line->figures();
  EXPECT_NEAR(figures.pitchHz, 600, 5);
  if (c.noisy) {
    EXPECT_NEAR(figures.snrDb, c.snrDb, 3);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keying, PhaseIndependence,
    ::testing::Values(PhaseCase{"restartAtZero25wpm", 25, 48000, Phase::RESTART_AT_ZERO, 0, 0, false, 0},
                      PhaseCase{"restartAtZero25wpmNoisy", 25, 8000, Phase::RESTART_AT_ZERO, 0, 0, true, 3},
                      PhaseCase{"restartAtZero35wpm", 35, 8000, Phase::RESTART_AT_ZERO, 0, 0, false, 0},
                      PhaseCase{"randomPhase25wpm", 25, 8000, Phase::RESTART_AT_RANDOM, 0, 0, false, 0},
                      PhaseCase{"randomPhaseNoisy", 20, 48000, Phase::RESTART_AT_RANDOM, 0, 0, true, 3},
                      PhaseCase{"jumpInsideDashes", 25, 8000, Phase::CONTINUOUS, 120, 0, false, 0},
                      PhaseCase{"jumpInsideDashesNoisy", 25, 48000, Phase::RESTART_AT_RANDOM, 90, 0, true, 3},
                      PhaseCase{"chirp", 25, 8000, Phase::RESTART_AT_ZERO, 0, 40, false, 0},
                      PhaseCase{"chirpNoisy", 20, 8000, Phase::CONTINUOUS, 0, 30, true, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// A burst of static ten times as loud as the noise, in the middle of the
// text: the levels do not stay where the burst left them, and the text after
// it copies as sent within a character or so.
TEST(RobustFrontEnd, RecoversFromABurstOfStatic) {
  const double rate = 8000;
  const std::string text = "CQ CQ DE K2XYZ K2XYZ K2XYZ PSE K   TEST DE K2XYZ K";
  KeyedAudioOptions audio;
  audio.sampleRate = rate;
  audio.pitchHz = 700;
  audio.phase = Phase::RESTART_AT_ZERO;
  audio.noise = true;
  audio.snrDb = 10;
  std::vector<float> samples = testing::keyedTextAudio(text, 25, audio);
  KeyedAudioOptions burst = audio;
  burst.snrDb = -10;
  burst.noiseSeed = 99;
  std::vector<float> crash = renderKeyedAudio({{0, 1000000}}, burst);
  // The burst over the blanks after "PSE K".
  const size_t at = static_cast<size_t>(samples.size() * 0.62);
  for (size_t i = 0; i < crash.size() && at + i < samples.size(); ++i) samples[at + i] += crash[i];
  AudioReception reception(25, 700);
  std::string received = reception.receive(samples, rate);
  EXPECT_EQ(received.substr(0, 21), text.substr(0, 21)) << received;
  const std::string after = "TEST DE K2XYZ K";
  ASSERT_GE(received.size(), after.size());
  EXPECT_EQ(received.substr(received.size() - after.size()), after) << received;
}

// A slow fade of 15 dB and back every five seconds, from 10 dB above the
// noise: the mark level follows it down and up, the floor stays, and the
// text copies as sent.
TEST(RobustFrontEnd, FollowsADeepSlowFade) {
  const std::string text = "CQ CQ DE K2XYZ K2XYZ PSE K TNX FER CALL UR RST 579 579 NAME ANNA";
  for (double rate : {8000.0, 48000.0}) {
    KeyedAudioOptions audio;
    audio.sampleRate = rate;
    audio.pitchHz = 700;
    audio.phase = Phase::RESTART_AT_ZERO;
    audio.fadeDepthDb = 15;
    audio.fadeHz = 0.2;
    audio.noise = true;
    audio.snrDb = 10;
    audio.noiseSeed = 13;
    AudioReception reception(25, 700);
    const std::string received = reception.receive(testing::keyedTextAudio(text, 25, audio, 0.05, 2), rate);
    // At the bottom of the fade the signal is 5 dB down in the noise: a
    // character may go, no more (a lost level loses whole words).
    EXPECT_LE(editDistance(received, text), 2u) << rate << " Hz: " << received;
  }
}

struct FadingCase {
  const char* name;
  double rate;
  Phase phase;
  double snrDb;     // at the top of the fade
  size_t mostWrong;  // characters of the text
};

class DeepFade : public ::testing::TestWithParam<FadingCase> {};

// A slow fade of 15 dB and back every five seconds whose top is only a few
// dB above the noise: the bottom lies well below what any receiver copies,
// but on the way down and up the marks are weighed against the level they
// have then, not the one they had, and the text copies there.
TEST_P(DeepFade, CopiesOnTheWayDownAndUp) {
  const FadingCase& c = GetParam();
  const std::string text = "CQ CQ DE K2XYZ K2XYZ PSE K TNX FER CALL UR RST 579 579 NAME ANNA QTH BERN HW? K";
  KeyedAudioOptions audio;
  audio.sampleRate = c.rate;
  audio.pitchHz = 700;
  audio.phase = c.phase;
  audio.fadeDepthDb = 15;
  audio.fadeHz = 0.2;
  audio.noise = true;
  audio.snrDb = c.snrDb;
  audio.noiseSeed = 17;
  AudioReception reception(25, 700);
  const std::string received = reception.receive(testing::keyedTextAudio(text, 25, audio, 0.05, 4), c.rate);
  EXPECT_LE(editDistance(received, text), c.mostWrong) << received;
}

INSTANTIATE_TEST_SUITE_P(Fades, DeepFade,
                         ::testing::Values(FadingCase{"plus6dB8kHz", 8000, Phase::CONTINUOUS, 6, 14},
                                           FadingCase{"plus6dB48kHz", 48000, Phase::RESTART_AT_ZERO, 6, 10},
                                           FadingCase{"plus3dB8kHz", 8000, Phase::RESTART_AT_ZERO, 3, 21}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FirstCase {
  const char* name;
  const char* text;
  float wpm;
  double rate;
  double snrDb;
};

class FirstCharacter : public ::testing::TestWithParam<FirstCase> {};

// The audio heard while the tone is being found is read once it is: the
// first element is not lost (C is not read as F, nor K as U).
TEST_P(FirstCharacter, IsRead) {
  const FirstCase& c = GetParam();
  KeyedAudioOptions audio;
  audio.sampleRate = c.rate;
  audio.pitchHz = 650;
  audio.phase = Phase::RESTART_AT_ZERO;
  audio.noise = true;
  audio.snrDb = c.snrDb;
  audio.noiseSeed = 41;
  std::vector<float> samples = testing::keyedTextAudio(c.text, c.wpm, audio);
  AudioReception reception(c.wpm, 800);
  EXPECT_EQ(reception.receive(samples, c.rate), c.text);
}

INSTANTIATE_TEST_SUITE_P(Starts, FirstCharacter,
                         ::testing::Values(FirstCase{"C25wpm", "CQ DE K2XYZ", 25, 48000, 6},
                                           FirstCase{"K25wpm", "K2XYZ DE W1AW", 25, 8000, 3},
                                           FirstCase{"J35wpm", "JA1XYZ DE W1AW", 35, 8000, 6},
                                           FirstCase{"Y15wpm", "YES DE W1AW", 15, 48000, 3},
                                           FirstCase{"E20wpm", "E TEST", 20, 8000, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

struct NeighbourCase {
  const char* name;
  double neighbourHz;
  double neighbourGain;
  double rate;
  bool neighbourGoesOn = false;  // still sending long after the wanted station has stopped
};

class OperatorsPitch : public ::testing::TestWithParam<NeighbourCase> {};

// The operator has tuned the wanted station to the sidetone pitch; a
// neighbour 150 Hz away, as strong or twice as strong, starts two seconds
// earlier (and ends first, or goes on long after).  The wanted station is copied from its first
// character on (the first may be lost while the neighbour's line is ended),
// and the figures say it is the one at the operator's pitch.
TEST_P(OperatorsPitch, TheWantedStationIsCopied) {
  const NeighbourCase& c = GetParam();
  const std::string wanted = "CQ CQ DE K2XYZ K2XYZ PSE K";
  KeyedAudioOptions audio;
  audio.sampleRate = c.rate;
  audio.pitchHz = 700;
  std::vector<float> own = testing::keyedTextAudio(wanted, 25, audio);
  audio.pitchHz = c.neighbourHz;
  audio.phase = Phase::RESTART_AT_RANDOM;
  std::vector<float> other = testing::keyedTextAudio(
      c.neighbourGoesOn ? "TEST DE W1AW TEST DE W1AW TEST DE W1AW TEST DE W1AW TEST DE W1AW" : "TEST DE W1AW TEST DE W1AW",
      22, audio);
  const size_t lead = static_cast<size_t>(2 * c.rate);
  std::vector<float> both(std::max(other.size(), lead + own.size()), 0.0f);
  for (size_t i = 0; i < other.size(); ++i) both[i] += static_cast<float>(c.neighbourGain) * other[i];
  for (size_t i = 0; i < own.size(); ++i) both[lead + i] += own[i];
  KeyedAudioOptions noise;
  noise.sampleRate = c.rate;
  noise.noise = true;
  noise.snrDb = 10;
  std::vector<float> hiss = renderKeyedAudio({{0, static_cast<int64_t>(both.size() / c.rate * 1e6)}}, noise);
  for (size_t i = 0; i < both.size() && i < hiss.size(); ++i) both[i] += hiss[i];

  AudioReception reception(25, 700);
  std::string received = reception.receive(both, c.rate);
  // What the neighbour gave before the wanted station started stands first.
  const std::string fromSecond = wanted.substr(1);
  ASSERT_GE(received.size(), fromSecond.size()) << received;
  EXPECT_EQ(received.substr(received.size() - fromSecond.size()), fromSecond) << received;
  const ToneFigures figures = reception.line->detector()->figures();
  EXPECT_NEAR(figures.pitchHz, 700, 5);
  EXPECT_TRUE(figures.atOperatorPitch);
}

INSTANTIATE_TEST_SUITE_P(Neighbours, OperatorsPitch,
                         ::testing::Values(NeighbourCase{"equalAbove", 850, 1.0, 8000},
                                           NeighbourCase{"twiceBelow", 550, 2.0, 48000},
                                           NeighbourCase{"twiceAbove", 850, 2.0, 8000},
                                           // The wanted station's pause (it listens) hands the line to no one.
                                           NeighbourCase{"goesOnAfter", 850, 1.0, 8000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin
