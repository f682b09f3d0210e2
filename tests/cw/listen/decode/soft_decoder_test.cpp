// The soft-decision decoder: on a keyed line (its levels as sure evidence) it
// reads what was sent at any speed, weight and fist, and learns the sender's
// speed; from audio it is the default reading and copies where the hard line
// breaks up.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cw/generate/keyed_audio.h"
#include "cw/generate/signal_generator.h"
#include "cw/listen/decode/soft_decoder.h"
#include "cw/listen/front/speed_estimate.h"
#include "support/audio_reception.h"

namespace tavrin {
namespace {

// Keys the stream into the decoder as a keyed line's changes, then lets the
// line rest long enough for every decision to be made.
void keyLine(SoftDecoder& decoder, const KeyedStreamOptions& options) {
  int64_t micros = 1000000;
  decoder.lineChanged({micros, 0});
  for (const LineSegment& segment : generateKeyedStream(options)) {
    decoder.lineChanged({micros, segment.level ? 1 : 0});
    micros += segment.durationMicros;
  }
  decoder.lineChanged({micros, 0});
  decoder.advanceTo(micros + 5000000);
}

std::string withoutTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

struct KeyedCase {
  const char* name;
  float wpm;
  float weight;
  double jitter;
  float startWpm;  // the configured speed, the model's first guess
};

class SoftDecoderOnAKeyedLine : public ::testing::TestWithParam<KeyedCase> {};

TEST_P(SoftDecoderOnAKeyedLine, ReadsTheTextAndTheSpeed) {
  const KeyedCase& c = GetParam();
  const std::string text = "CQ CQ DE K2XYZ K2XYZ PSE K TNX FER CALL UR RST 579 NAME ANNA QTH BERN HW? K";
  KeyedStreamOptions options;
  options.text = text;
  options.startWpm = options.endWpm = c.wpm;
  options.weight = c.weight;
  options.jitter = c.jitter;
  options.seed = 7;
  std::string received;
  SoftDecoder decoder(nullptr, c.startWpm, 0, 1, [&](char ch) { received.push_back(ch); });
  keyLine(decoder, options);
  received = withoutTrailingBlanks(received);
  EXPECT_EQ(received, text);
  EXPECT_NEAR(decoder.senderWpm(), c.wpm, 0.1 * c.wpm);
}

INSTANTIATE_TEST_SUITE_P(Senders, SoftDecoderOnAKeyedLine,
                         ::testing::Values(KeyedCase{"wpm10", 10, 1, 0, 20}, KeyedCase{"wpm25", 25, 1, 0, 25},
                                           KeyedCase{"wpm50", 50, 1, 0, 20}, KeyedCase{"light", 25, 0.7f, 0, 25},
                                           KeyedCase{"heavy", 25, 1.3f, 0, 25},
                                           KeyedCase{"handSent", 20, 1, 0.15, 20},
                                           KeyedCase{"handSentFast", 35, 1, 0.15, 25}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CloseLettersCase {
  const char* name;
  const char* text;  // letters whose elements, joined, make no character
  double letterGapUnits;
};

class SoftDecoderWithLettersCloseTogether : public ::testing::TestWithParam<CloseLettersCase> {};

// A sender who leaves too little room between letters: where a gap could be
// the one inside a letter or the one after it, and the elements joined would
// make no character, it ends the letter.
TEST_P(SoftDecoderWithLettersCloseTogether, EndsTheLetterWhereJoiningMakesNoCharacter) {
  const CloseLettersCase& c = GetParam();
  KeyedStreamOptions options;
  options.text = c.text;
  options.startWpm = options.endWpm = 25;
  options.letterGapMin = options.letterGapMax = c.letterGapUnits;
  std::string received;
  SoftDecoder decoder(nullptr, 25, 0, 1, [&](char ch) { received.push_back(ch); });
  keyLine(decoder, options);
  received = withoutTrailingBlanks(received);
  EXPECT_EQ(received, c.text);
}

INSTANTIATE_TEST_SUITE_P(Fists, SoftDecoderWithLettersCloseTogether,
                         ::testing::Values(CloseLettersCase{"oneAndAHalfUnits", "FV 5H FV 5H", 1.5},
                                           CloseLettersCase{"underTwoUnits", "FV BH 5H FV BH 5H", 1.8}),
                         [](const auto& info) { return std::string(info.param.name); });

struct UnevenCase {
  const char* name;
  float weight;
  double handShare;  // hand-sent: each mark and gap off by this share of itself (0: a keyer)
  double rate;
  size_t mostWrongPercent;
};

class SoftDecoderFromUnevenAudio : public ::testing::TestWithParam<UnevenCase> {};

// Senders whose marks and gaps are not in the textbook's proportions, at
// 0 dB: a weighted keyer (marks longer or shorter, their gaps the other way)
// and a hand whose every mark and gap is off by its own share.  The model
// follows each kind's length and spread.  (A heavy keyer's two dots and the
// short gap between them are as long as its dash: where the evidence blurs
// that gap, no timing tells them apart.)
TEST_P(SoftDecoderFromUnevenAudio, CopiesAtZeroDecibels) {
  const UnevenCase& c = GetParam();
  const std::string text = qsoText(3, 600);
  KeyedStreamOptions options;
  options.text = text;
  options.startWpm = options.endWpm = 25;
  options.weight = c.weight;
  options.jitter = c.handShare > 0 ? 0 : 0.1;
  options.seed = 9;
  std::vector<LineSegment> stream = generateKeyedStream(options);
  if (c.handShare > 0) {
    std::mt19937 random(9);
    std::normal_distribution<double> gaussian;
    // The silences before the first mark and after the last stay as they are.
    for (size_t i = 1; i + 1 < stream.size(); ++i)
      stream[i].durationMicros = static_cast<int64_t>(static_cast<double>(stream[i].durationMicros) *
                                                      std::clamp(1 + c.handShare * gaussian(random), 0.3, 1.7));
  }
  KeyedAudioOptions audio;
  audio.sampleRate = c.rate;
  audio.pitchHz = 700;
  audio.noise = true;
  audio.snrDb = 0;
  audio.noiseSeed = 5;
  testing::AudioReception reception(25, 700);
  const std::string received = reception.receive(renderKeyedAudio(stream, audio), c.rate);
  EXPECT_LE(editDistance(received, text), text.size() * c.mostWrongPercent / 100) << received;
}

INSTANTIATE_TEST_SUITE_P(Senders, SoftDecoderFromUnevenAudio,
                         ::testing::Values(UnevenCase{"heavy", 1.3f, 0, 48000, 3}, UnevenCase{"light", 0.7f, 0, 48000, 1},
                                           UnevenCase{"handSent", 1, 0.15, 8000, 1},
                                           UnevenCase{"handSent48kHz", 1, 0.15, 48000, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct WeakCase {
  const char* name;
  float wpm;
  double snrDb;
  double rate;
};

class SoftDecoderFromAudio : public ::testing::TestWithParam<WeakCase> {};

// A weak signal whose element generator restarts the phase at each element:
// the default reading from audio copies it whole.
TEST_P(SoftDecoderFromAudio, CopiesAWeakSignal) {
  const WeakCase& c = GetParam();
  const std::string text = "CQ CQ DE K2XYZ K2XYZ PSE K";
  KeyedAudioOptions audio;
  audio.sampleRate = c.rate;
  audio.pitchHz = 700;
  audio.phase = KeyedAudioOptions::Phase::RESTART_AT_ZERO;
  audio.noise = true;
  audio.snrDb = c.snrDb;
  audio.noiseSeed = 5;
  testing::AudioReception reception(c.wpm, 700);
  EXPECT_EQ(reception.receive(testing::keyedTextAudio(text, c.wpm, audio, 0.05, 3), c.rate), text);
}

INSTANTIATE_TEST_SUITE_P(Signals, SoftDecoderFromAudio,
                         ::testing::Values(WeakCase{"minus6dB25wpm", 25, -6, 8000},
                                           WeakCase{"minus6dB15wpm", 15, -6, 48000},
                                           WeakCase{"minus3dB35wpm", 35, -3, 8000}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FarOffCase {
  const char* name;
  float wpm;
  float weight;
  bool noisy;  // 0 dB, or no noise at all
};

class SoftDecoderFarFromTheSetSpeed : public ::testing::TestWithParam<FarOffCase> {};

// A station set to 20 WPM and a sender much faster or slower: once the
// model has the sender's unit, word gaps are word gaps, even where none was
// decided at the first guess.  (A fast sender's word gaps, shorter than the
// guess's, were read as letter gaps for good, and each word after the first
// began with a stray E.)  Only the first word gap may come before the speed
// is known.
TEST_P(SoftDecoderFarFromTheSetSpeed, CopiesTheSenderWhole) {
  const FarOffCase& c = GetParam();
  const std::string text = "CQ CQ DE W1AW W1AW PSE K TU 5NN TEST QRZ? GM OM UR RST 599 NAME JOHN QTH BOSTON";
  KeyedAudioOptions audio;
  audio.sampleRate = 48000;
  audio.pitchHz = 700;
  audio.noise = c.noisy;
  audio.snrDb = 0;
  audio.noiseSeed = 5;
  KeyedStreamOptions options;
  options.text = text;
  options.startWpm = options.endWpm = c.wpm;
  options.weight = c.weight;
  options.jitter = 0.1;
  options.seed = 1;
  testing::AudioReception reception(20, 700);
  const std::string received = reception.receive(renderKeyedAudio(generateKeyedStream(options), audio), audio.sampleRate);
  const std::string afterFirstWords = text.substr(text.find("DE "));
  ASSERT_GE(received.size(), afterFirstWords.size()) << received;
  EXPECT_EQ(received.substr(received.size() - afterFirstWords.size()), afterFirstWords) << received;
}

// A heavy fist whose first letters are dots alone, at the station's own
// speed: its marks are longer and its gaps shorter than the textbook's, so
// the shortest of them are no unit; the time from one mark's start to the
// next still is two.  (Taken from the gaps, the unit came out at less than
// half, and the whole text was read as strings of 0, O and T.)
TEST(SoftDecoderFromAHeavyFist, StartingWithDotsKeepsItsSpeed) {
  const std::string text = "599 ES 20C GM VE3AI AGN GE G1HV RIG JOHN CPY PA7UM/P UR HW? HR FB K7NWH PWR 20C YAGI";
  KeyedAudioOptions audio;
  audio.sampleRate = 48000;
  audio.pitchHz = 700;
  KeyedStreamOptions options;
  options.text = text;
  options.startWpm = options.endWpm = 35;
  options.weight = 1.3f;
  options.jitter = 0.1;
  options.seed = 1;
  testing::AudioReception reception(35, 700);
  const std::string received = reception.receive(renderKeyedAudio(generateKeyedStream(options), audio), audio.sampleRate);
  // A few letters, at most: a heavy fist's two dots are as long as its dash.
  EXPECT_LE(editDistance(received, text), text.size() * 5 / 100) << received;
}

INSTANTIATE_TEST_SUITE_P(Senders, SoftDecoderFarFromTheSetSpeed,
                         ::testing::Values(FarOffCase{"fast35", 35, 1, false}, FarOffCase{"fast35Noisy", 35, 1, true},
                                           FarOffCase{"slow10", 10, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

struct SpeedCase {
  const char* name;
  float wpm;
  float weight;
  double jitter;
};

class SenderSpeedFromTheLine : public ::testing::TestWithParam<SpeedCase> {};

// Row 20's speed: the sender's within a tenth, from a first guess of 20 WPM,
// weighted or hand-sent.
TEST_P(SenderSpeedFromTheLine, IsTheSendersWithinATenth) {
  const SpeedCase& c = GetParam();
  KeyedStreamOptions options;
  options.text = "CQ CQ DE K2XYZ K2XYZ PSE K TNX FER CALL";
  options.startWpm = options.endWpm = c.wpm;
  options.weight = c.weight;
  options.jitter = c.jitter;
  options.seed = 11;
  SenderSpeed speed(1.2e6 / 20);
  for (const LineSegment& segment : generateKeyedStream(options)) {
    if (segment.level) speed.addMark(static_cast<double>(segment.durationMicros));
    else speed.addSpace(static_cast<double>(segment.durationMicros));
  }
  EXPECT_NEAR(1.2e6 / speed.unit(), c.wpm, 0.1 * c.wpm);
}

// The same from the periods between the marks' starts alone; and with every
// seventh mark broken in two by noise: never half or twice the unit, and the
// broken marks' periods fit it worse.
TEST_P(SenderSpeedFromTheLine, MarkPeriodsTellTheSendersUnit) {
  const SpeedCase& c = GetParam();
  KeyedStreamOptions options;
  options.text = "CQ CQ DE K2XYZ K2XYZ PSE K TNX FER CALL";
  options.startWpm = options.endWpm = c.wpm;
  options.weight = c.weight;
  options.jitter = c.jitter;
  options.seed = 11;
  MarkPeriods periods, broken;
  double micros = 0;
  int marks = 0;
  for (const LineSegment& segment : generateKeyedStream(options)) {
    if (segment.level) {
      periods.addMarkStart(micros);
      broken.addMarkStart(micros);
      if (++marks % 7 == 0) broken.addMarkStart(micros + 0.6 * static_cast<double>(segment.durationMicros));
    }
    micros += static_cast<double>(segment.durationMicros);
  }
  ASSERT_GT(periods.unit(), 0);
  ASSERT_GT(broken.unit(), 0);
  EXPECT_NEAR(1.2e6 / periods.unit(), c.wpm, 0.1 * c.wpm);
  EXPECT_NEAR(1.2e6 / broken.unit(), c.wpm, 0.1 * c.wpm);
  EXPECT_GT(periods.fit(), broken.fit());
}

INSTANTIATE_TEST_SUITE_P(Senders, SenderSpeedFromTheLine,
                         ::testing::Values(SpeedCase{"wpm10", 10, 1, 0}, SpeedCase{"wpm35", 35, 1, 0},
                                           SpeedCase{"wpm50", 50, 1, 0}, SpeedCase{"light", 25, 0.7f, 0},
                                           SpeedCase{"heavy", 25, 1.3f, 0}, SpeedCase{"handSent", 20, 1, 0.15},
                                           SpeedCase{"handSentFast", 40, 1.2f, 0.15}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// Evidence as the tone detector hands it on, scripted: per 5 ms piece.
class ScriptedEvidence : public MarkEvidenceSource {
 public:
  std::vector<TimedEvidence> pieces;
  void evidenceUntil(int64_t untilMicros, uint64_t& next, std::vector<TimedEvidence>& out) override {
    while (next < pieces.size() && pieces[next].micros <= untilMicros) out.push_back(pieces[next++]);
  }
  int64_t evidenceStepMicros() const override { return 5000; }
  // The keyed text's marks and spaces as evidence of `sure` either way.
  void key(const std::string& text, float wpm, float sure, int64_t& micros) {
    KeyedStreamOptions options;
    options.text = text;
    options.startWpm = options.endWpm = wpm;
    for (const LineSegment& segment : generateKeyedStream(options))
      for (int64_t end = micros + segment.durationMicros; micros + 5000 <= end;)
        pieces.push_back({micros += 5000, segment.level ? sure : -sure});
    for (int i = 0; i < 200; ++i) pieces.push_back({micros += 5000, -sure});
  }
};

struct FadeCase {
  const char* name;
  double blipEvidence;  // of each frame of a short burst the fade leaves
  double quietEvidence; // of the frames between
  int longestBlip;      // frames
};

class SoftDecoderThroughAFade : public ::testing::TestWithParam<FadeCase> {};

// What a deep fade leaves of the signal (weak, broken evidence, a burst of
// noise here and there) teaches the durations nothing: once the signal is
// back it reads at the sender's speed, not at one the fragments suggested.
TEST_P(SoftDecoderThroughAFade, KeepsTheSendersSpeed) {
  const FadeCase& c = GetParam();
  ScriptedEvidence evidence;
  int64_t micros = 0;
  evidence.key("CQ CQ DE K2XYZ K2XYZ K", 25, 1, micros);
  std::mt19937 random(3);
  for (int64_t end = micros + 8000000; micros < end;) {
    const int blip = 1 + static_cast<int>(random() % static_cast<unsigned>(c.longestBlip));
    for (int i = 0; i < blip; ++i) evidence.pieces.push_back({micros += 5000, static_cast<float>(c.blipEvidence)});
    const int quiet = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < quiet; ++i) evidence.pieces.push_back({micros += 5000, static_cast<float>(c.quietEvidence)});
  }
  for (int i = 0; i < 200; ++i) evidence.pieces.push_back({micros += 5000, -1});
  const std::string after = "TNX FER CALL UR RST 579 HW?";
  evidence.key(after, 25, 1, micros);
  std::string received;
  SoftDecoder decoder(&evidence, 25, 0, 1, [&](char ch) { received.push_back(ch); });
  decoder.lineChanged({0, 0});
  for (int64_t at = 0; at <= micros + 2000000; at += 20000) decoder.advanceTo(at);
  received = withoutTrailingBlanks(received);
  ASSERT_GE(received.size(), after.size());
  EXPECT_EQ(received.substr(received.size() - after.size()), after);
  EXPECT_NEAR(decoder.senderWpm(), 25, 2.5);
}

INSTANTIATE_TEST_SUITE_P(Fades, SoftDecoderThroughAFade,
                         ::testing::Values(FadeCase{"shortBursts", 0.4, -0.05, 3},
                                           FadeCase{"twoFrameBursts", 0.6, -0.1, 2},
                                           FadeCase{"noiseSpikes", 1.0, -0.3, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

struct AfterOverCase {
  const char* name;
  double apartSeconds;  // between the starts of the letters heard after the quiet
  const char* heard;    // what is printed after the over
};

class SoftDecoderAfterAnOver : public ::testing::TestWithParam<AfterOverCase> {};

// After an over and a quiet spell, six short marks, each as sure as a weak
// signal's: one after another as a sender's letters come, they are letters;
// here and there, as the loudest stretches of noise come, they are nothing
// (they used to add up to the first letters' margin, and printed as six
// E's).
TEST_P(SoftDecoderAfterAnOver, PrintsASendersLettersAndNotNoise) {
  const AfterOverCase& c = GetParam();
  ScriptedEvidence evidence;
  int64_t micros = 0;
  evidence.key("CQ DE W1AW K", 25, 1, micros);
  for (int i = 0; i < 1000; ++i) evidence.pieces.push_back({micros += 5000, -0.3f});
  const int64_t apart = std::llround(c.apartSeconds * 1e6);
  for (int letter = 0; letter < 6; ++letter) {
    const int64_t start = micros;
    for (int i = 0; i < 10; ++i) evidence.pieces.push_back({micros += 5000, 1.0f});  // a dot at 25 WPM
    while (micros < start + apart) evidence.pieces.push_back({micros += 5000, -0.3f});
  }
  for (int i = 0; i < 1000; ++i) evidence.pieces.push_back({micros += 5000, -0.3f});
  std::string received;
  SoftDecoder decoder(&evidence, 25, 0, 1, [&](char ch) { received.push_back(ch); });
  decoder.lineChanged({0, 0});
  for (int64_t at = 0; at <= micros; at += 20000) decoder.advanceTo(at);
  EXPECT_EQ(withoutTrailingBlanks(received), std::string("CQ DE W1AW K") + c.heard);
}

// After a quiet spell, elements that make no character and a letter after
// them: noise (the two used to beat the first letters' margin together,
// and printed as "*N").
TEST(SoftDecoderAfterAQuietSpell, TakesNoCharacterForASender) {
  ScriptedEvidence evidence;
  int64_t micros = 0;
  evidence.key("CQ DE W1AW K", 25, 1, micros);
  for (int i = 0; i < 1000; ++i) evidence.pieces.push_back({micros += 5000, -0.3f});
  auto run = [&](int frames, float each) {
    for (int i = 0; i < frames; ++i) evidence.pieces.push_back({micros += 5000, each});
  };
  // ..-- then N, at 25 WPM (a unit of about ten pieces)
  for (int frames : {10, 10, 29, 29}) run(frames, 0.3f), run(10, -0.3f);
  run(20, -0.3f);
  run(29, 0.3f), run(10, -0.3f), run(10, 0.3f);
  run(1000, -0.3f);
  std::string received;
  SoftDecoder decoder(&evidence, 25, 0, 1, [&](char ch) { received.push_back(ch); });
  decoder.lineChanged({0, 0});
  for (int64_t at = 0; at <= micros; at += 20000) decoder.advanceTo(at);
  EXPECT_EQ(withoutTrailingBlanks(received), "CQ DE W1AW K");
}

INSTANTIATE_TEST_SUITE_P(Spacings, SoftDecoderAfterAnOver,
                         ::testing::Values(AfterOverCase{"wordByWord", 0.4, " E E E E E E"},
                                           AfterOverCase{"hereAndThere", 0.65, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin
