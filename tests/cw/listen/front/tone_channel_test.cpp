// Tone channels alone: opened at a pitch, each reads the marks of its own
// tone and not those of a neighbour; the baseband part reads complex
// baseband samples as a filter bank would deliver them.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "cw/generate/keyed_audio.h"
#include "cw/generate/signal_generator.h"
#include "cw/listen/front/baseband_channel.h"
#include "cw/listen/front/tone_channel.h"

namespace tavrin {
namespace {

constexpr double kRate = 8000;
constexpr float kWpm = 25;
constexpr double kAmplitude = 0.1;
constexpr double kSnrDb = 10;

std::vector<LineSegment> streamOf(const std::string& text) {
  KeyedStreamOptions options;
  options.text = text;
  options.startWpm = options.endWpm = kWpm;
  return generateKeyedStream(options);
}

// The marks' lengths read as dots and dashes, letters apart where a gap is
// longer than two units: "-.-. --.-" for "CQ".
std::string patternOf(const std::vector<int64_t>& markLengths, const std::vector<int64_t>& gapLengths, double unit) {
  std::string pattern;
  for (size_t i = 0; i < markLengths.size(); ++i) {
    if (i > 0 && gapLengths[i - 1] > 2 * unit) pattern += ' ';
    pattern += markLengths[i] > 2 * unit ? '-' : '.';
  }
  return pattern;
}

std::string patternOfStream(const std::vector<LineSegment>& stream) {
  std::vector<int64_t> marks, gaps;
  for (size_t i = 0; i < stream.size(); ++i) {
    if (stream[i].level == 1) marks.push_back(stream[i].durationMicros);
    else if (!marks.empty() && i + 1 < stream.size()) gaps.push_back(stream[i].durationMicros);
  }
  return patternOf(marks, gaps, 1.2e6 / kWpm);
}

std::string patternOfChanges(const std::vector<LevelChange>& changes, double rate) {
  std::vector<int64_t> marks, gaps;
  for (size_t i = 0; i + 1 < changes.size(); ++i) {
    int64_t length = changes[i + 1].sample - changes[i].sample;
    (changes[i].level == 1 ? marks : gaps).push_back(length);
  }
  if (!changes.empty() && changes.front().level == 0) gaps.erase(gaps.begin());
  return patternOf(marks, gaps, 1.2 / kWpm * rate);
}

// One-sided density of the noise keyed audio carries at kSnrDb.
double noiseDensity() {
  const double deviation = noiseDeviationFor(kAmplitude, kSnrDb, kRate);
  return 2 * deviation * deviation / kRate;
}

std::vector<float> toneAudio(const std::vector<LineSegment>& stream, double pitchHz, double amplitude, bool noise) {
  KeyedAudioOptions options;
  options.sampleRate = kRate;
  options.pitchHz = pitchHz;
  options.amplitude = amplitude;
  options.noise = noise;
  options.snrDb = kSnrDb;
  return renderKeyedAudio(stream, options);
}

// Two stations 150 Hz apart, as loud as each other; a channel opened at
// either pitch follows its own.
TEST(ToneChannel, FollowsItsOwnToneBesideALouderOne) {
  const std::vector<LineSegment> wanted = streamOf("PARIS TEST 5NN"), other = streamOf("QRZ 73 GL UR 599");
  std::vector<float> audio = toneAudio(wanted, 700, kAmplitude, true);
  std::vector<float> neighbour = toneAudio(other, 850, kAmplitude, false);
  audio.resize(std::max(audio.size(), neighbour.size()), 0.0f);
  for (size_t n = 0; n < neighbour.size(); ++n) audio[n] += neighbour[n];

  for (const auto& [pitchHz, stream] : {std::pair{700.0, wanted}, std::pair{850.0, other}}) {
    ToneChannel channel({.sampleRate = kRate, .pitchHz = pitchHz, .startWpm = kWpm});
    channel.baseband().setListening(true, true);
    channel.baseband().setNoiseDensity(noiseDensity());
    std::vector<LevelChange> changes;
    for (float sample : audio) channel.feed(sample, changes);
    EXPECT_EQ(patternOfChanges(changes, kRate), patternOfStream(stream)) << pitchHz << " Hz";
    EXPECT_NEAR(channel.pitchHz(), pitchHz, 5.0);
    EXPECT_NEAR(channel.figures().wpm, kWpm, 3.0) << pitchHz << " Hz";
  }
}

// Not listening (no tone there yet), a channel keeps its line down and tells
// no evidence, however loud the audio.
TEST(ToneChannel, SaysNothingUntilToldToListen) {
  ToneChannel channel({.sampleRate = kRate, .pitchHz = 700, .startWpm = kWpm});
  channel.baseband().setNoiseDensity(noiseDensity());
  std::vector<LevelChange> changes;
  for (float sample : toneAudio(streamOf("TEST"), 700, kAmplitude, true)) channel.feed(sample, changes);
  std::vector<MarkEvidence> evidence;
  channel.baseband().takeEvidence(evidence);
  EXPECT_TRUE(changes.empty());
  EXPECT_TRUE(evidence.empty());
  EXPECT_EQ(channel.baseband().level(), 0);
}

// Complex samples at 1 kHz, a tone of amplitude A giving |y| = A / 2, in
// complex noise of the density told: the baseband part reads the marks and
// weighs them as marks, the spaces as spaces.
TEST(BasebandChannel, ReadsBasebandAsABankDeliversIt) {
  constexpr double kBasebandRate = 1000;
  const std::vector<LineSegment> stream = streamOf("CQ DE K2XYZ");
  const double density = noiseDensity();
  std::mt19937 random(3);
  std::normal_distribution<double> quadrature(0, std::sqrt(density * kBasebandRate / 4));
  BasebandChannel channel(kBasebandRate, kWpm);
  channel.setListening(true, true);
  channel.setNoiseDensity(density);
  std::vector<LevelChange> changes;
  std::vector<MarkEvidence> evidence;
  std::vector<int> truth;  // the level at each sample
  const std::complex<double> carrier = std::polar(kAmplitude / 2, 0.7);
  for (const LineSegment& segment : stream) {
    for (int64_t n = 0; n < segment.durationMicros * kBasebandRate / 1e6; ++n) {
      std::complex<double> y(quadrature(random), quadrature(random));
      if (segment.level == 1) y += carrier;
      truth.push_back(segment.level);
      channel.push(std::complex<float>(y), static_cast<int64_t>(truth.size()), changes);
    }
  }
  channel.takeEvidence(evidence);
  EXPECT_EQ(patternOfChanges(changes, kBasebandRate), patternOfStream(stream));
  ASSERT_FALSE(evidence.empty());
  size_t right = 0;
  for (const MarkEvidence& piece : evidence) {
    const int64_t middle = piece.sample - 20;  // the box filter's delay
    if (middle >= 0 && (piece.logRatio > 0) == (truth[middle] == 1)) ++right;
  }
  EXPECT_GT(static_cast<double>(right) / evidence.size(), 0.9);
  EXPECT_NEAR(channel.figures().snrDb, kSnrDb, 3.0);
}

}  // namespace
}  // namespace tavrin
