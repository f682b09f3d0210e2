// The adaptive decoder on its own (line changes in, text out) and as the
// receiver's decoding: generated streams of every kind it is meant to copy,
// noise inside marks and gaps, how soon it decides, and the choice of
// decoding from the environment.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/port_init.h"
#include "core/station.h"
#include "cw/generate/signal_generator.h"
#include "cw/listen/decode/adaptive_decoder.h"
#include "cw/listen/decode/decoding_choice.h"
#include "cw/listen/reception/receiver.h"
#include "platform/setup/sim_platform.h"
#include "support/audio_reception.h"

namespace tavrin {
namespace {

constexpr double kAudioSnrDb = 6;

std::string withoutTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

struct StreamKind {
  const char* name;
  float stationWpm;  // the decoder's first guess
  KeyedStreamOptions signal;
  // Words at the start that may come out wrong while the decoder finds a
  // speed far from its guess.
  int wordsToLock = 0;
};

std::string wordsFrom(const std::string& text, int skip) {
  size_t at = 0;
  for (int i = 0; i < skip && at != std::string::npos; ++i) {
    at = text.find(' ', at);
    if (at != std::string::npos) ++at;
  }
  return at == std::string::npos ? "" : text.substr(at);
}

KeyedStreamOptions keyed(const char* text, float startWpm, float endWpm, uint32_t seed) {
  KeyedStreamOptions o;
  o.text = text;
  o.startWpm = startWpm;
  o.endWpm = endWpm;
  o.seed = seed;
  return o;
}

KeyedStreamOptions weighted(float weight) {
  KeyedStreamOptions o = keyed("CQ CQ DE DL6YLY/P PSE K", 25, 25, 11);
  o.weight = weight;
  return o;
}

KeyedStreamOptions farnsworth(float characterWpm, float overallWpm) {
  KeyedStreamOptions o = keyed("QRS QRZ? RST 579 TNX FER CALL", characterWpm, characterWpm, 12);
  o.overallWpm = overallWpm;
  return o;
}

KeyedStreamOptions handSent(uint32_t seed) {
  KeyedStreamOptions o = keyed("UR RST 599 NAME IS PETE QTH OSLO", 20, 20, seed);
  o.dashUnitsMin = 2.6;
  o.dashUnitsMax = 3.6;
  o.letterGapMin = 2.5;
  o.letterGapMax = 4.5;
  o.wordGapMin = 6;
  o.wordGapMax = 10;
  o.jitter = 0.15;
  return o;
}

KeyedStreamOptions jittered(float wpm, double jitter, uint32_t seed) {
  KeyedStreamOptions o = keyed("VE3TQL DE PA4AX/P GM OM TNX FER CALL", wpm, wpm, seed);
  o.jitter = jitter;
  return o;
}

void PrintTo(const StreamKind& kind, std::ostream* out) { *out << kind.name; }

class AdaptiveStreams : public ::testing::TestWithParam<StreamKind> {};

TEST_P(AdaptiveStreams, DecodeExactly) {
  const StreamKind& kind = GetParam();
  std::string decoded = withoutTrailingBlanks(decodeSegments(generateKeyedStream(kind.signal), kind.stationWpm));
  if (kind.wordsToLock == 0) {
    EXPECT_EQ(decoded, kind.signal.text);
  } else {
    std::string locked = wordsFrom(kind.signal.text, kind.wordsToLock);
    ASSERT_GE(decoded.size(), locked.size()) << decoded;
    EXPECT_EQ(decoded.substr(decoded.size() - locked.size()), locked);
    EXPECT_EQ(std::count(decoded.begin(), decoded.end(), ' '), std::count(kind.signal.text.begin(), kind.signal.text.end(), ' '))
        << decoded;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AdaptiveStreams,
    ::testing::Values(
        StreamKind{"Standard20", 20, keyed("CQ CQ DE W1AW W1AW K", 20, 20, 1)},
        StreamKind{"Weight06", 25, weighted(0.6f)},
        StreamKind{"Weight14", 25, weighted(1.4f)},
        StreamKind{"Weight05", 25, weighted(0.5f)},
        StreamKind{"Weight15", 25, weighted(1.5f)},
        StreamKind{"Farnsworth18Over10", 18, farnsworth(18, 10)},
        StreamKind{"Farnsworth25Over15", 25, farnsworth(25, 15)},
        StreamKind{"HandSent", 20, handSent(13)},
        StreamKind{"HandSentOtherFist", 20, handSent(14)},
        StreamKind{"StepUp15To35", 15, keyed("CQ CQ DE K2XYZ K2XYZ PSE K", 15, 35, 15)},
        StreamKind{"StepDown35To15", 35, keyed("CQ CQ DE K2XYZ K2XYZ PSE K", 35, 15, 16)},
        StreamKind{"Cold40AtStation20", 20, keyed("CQ CQ DE K2XYZ K2XYZ PSE K", 40, 40, 17)},
        StreamKind{"Cold60AtStation20", 20, keyed("CQ CQ DE K2XYZ K2XYZ PSE K", 60, 60, 18)},
        // Four times slower than the guess: the first word goes before the lock.
        StreamKind{"Cold5AtStation20", 20, keyed("CQ CQ DE K2XYZ PSE K", 5, 5, 19), 1},
        StreamKind{"Jitter20At12", 12, jittered(12, 0.20, 20)},
        StreamKind{"Jitter20At40", 40, jittered(40, 0.20, 21)}),
    [](const ::testing::TestParamInfo<StreamKind>& info) { return std::string(info.param.name); });

// A stream built from lengths in units at 20 WPM (60 ms a unit), starting
// with half a second of silence.
std::vector<LineSegment> unitsAt20Wpm(const std::vector<std::pair<int, double>>& levelAndUnits) {
  std::vector<LineSegment> line{{0, 500000}};
  for (const auto& [level, units] : levelAndUnits) line.push_back({level, static_cast<int64_t>(units * 60000)});
  line.push_back({0, 2000000});
  return line;
}

struct NoiseCase {
  const char* name;
  std::vector<std::pair<int, double>> line;
  const char* expected;
};

void PrintTo(const NoiseCase& c, std::ostream* out) { *out << c.name; }

class AdaptiveNoise : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(AdaptiveNoise, NeitherSplitsNorAdds) {
  EXPECT_EQ(withoutTrailingBlanks(decodeSegments(unitsAt20Wpm(GetParam().line), 20)), GetParam().expected);
}

// "TEST TEST" at 20 WPM, with noise put into it.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdaptiveNoise,
    ::testing::Values(
        NoiseCase{"Clean", {{1, 3}, {0, 3}, {1, 1}, {0, 3}, {1, 1}, {0, 1}, {1, 1}, {0, 1}, {1, 1}, {0, 3},
                            {1, 3}, {0, 7}, {1, 3}, {0, 3}, {1, 1}, {0, 3}, {1, 1}, {0, 1}, {1, 1}, {0, 1},
                            {1, 1}, {0, 3}, {1, 3}}, "TEST TEST"},
        // A spike of a fifth of a dot where the line drops out inside the first dash.
        NoiseCase{"DropoutInsideDash", {{1, 1.4}, {0, 0.2}, {1, 1.4}, {0, 3}, {1, 1}, {0, 3}, {1, 1}, {0, 1},
                                        {1, 1}, {0, 1}, {1, 1}, {0, 3}, {1, 3}, {0, 7}, {1, 3}, {0, 3}, {1, 1},
                                        {0, 3}, {1, 1}, {0, 1}, {1, 1}, {0, 1}, {1, 1}, {0, 3}, {1, 3}},
                  "TEST TEST"},
        // A long mark (the dash of a heavy fist, 3.6 units) with a dropout a
        // quarter of a dot long in its middle.
        NoiseCase{"DropoutInsideLongMark", {{1, 3}, {0, 3}, {1, 1}, {0, 3}, {1, 1}, {0, 1}, {1, 1}, {0, 1},
                                            {1, 1}, {0, 3}, {1, 1.7}, {0, 0.25}, {1, 1.65}, {0, 7}, {1, 3}, {0, 3},
                                            {1, 1}, {0, 3}, {1, 1}, {0, 1}, {1, 1}, {0, 1}, {1, 1}, {0, 3},
                                            {1, 3}}, "TEST TEST"},
        // Spikes a fifth of a dot long inside a letter gap and inside the word gap.
        NoiseCase{"SpikesInsideGaps", {{1, 3}, {0, 1.5}, {1, 0.2}, {0, 1.3}, {1, 1}, {0, 3}, {1, 1}, {0, 1},
                                       {1, 1}, {0, 1}, {1, 1}, {0, 3}, {1, 3}, {0, 4}, {1, 0.2}, {0, 2.8},
                                       {1, 3}, {0, 3}, {1, 1}, {0, 3}, {1, 1}, {0, 1}, {1, 1}, {0, 1}, {1, 1},
                                       {0, 3}, {1, 3}}, "TEST TEST"}),
    [](const ::testing::TestParamInfo<NoiseCase>& info) { return std::string(info.param.name); });

// Each character is written before the line has been quiet for a word gap
// after its last mark, and each word space before two word gaps.
TEST(AdaptiveDecoder, DecidesWithinOneWordGap) {
  KeyedStreamOptions signal = keyed("PARIS PARIS DE K2XYZ", 20, 20, 5);
  std::vector<LineSegment> line = generateKeyedStream(signal);
  const int64_t wordGap = 7 * 60000;
  AdaptiveDecoder decoder(20);
  std::string text;
  int64_t micros = 0;
  int64_t lastMarkEnd = -1;
  size_t written = 0;
  auto follow = [&](int64_t until) {
    for (int64_t next = decoder.nextDecisionMicros(); next <= until; next = decoder.nextDecisionMicros()) {
      decoder.advanceTo(next, text);
      for (; written < text.size(); ++written) {
        int64_t allowed = text[written] == ' ' ? 2 * wordGap : wordGap;
        EXPECT_LE(next - lastMarkEnd, allowed) << "character " << written << " of \"" << text << "\"";
      }
    }
  };
  for (const LineSegment& s : line) {
    follow(micros);
    decoder.lineChanged(s.level != 0, micros, text);
    micros += s.durationMicros;
    if (s.level) lastMarkEnd = micros;
  }
  decoder.lineChanged(false, micros, text);
  follow(micros + 10 * wordGap);
  EXPECT_EQ(text, "PARIS PARIS DE K2XYZ ");
  EXPECT_EQ(decoder.nextDecisionMicros(), std::numeric_limits<int64_t>::max());
}

// One odd element moves an estimate only a little.
TEST(AdaptiveDecoder, OneOddDashMovesTheEstimatesLittle) {
  std::vector<std::pair<int, double>> line;
  for (int i = 0; i < 6; ++i) line.insert(line.end(), {{1, 3}, {0, 1}, {1, 1}, {0, 3}});  // "NNNNNN" ...
  AdaptiveDecoder decoder(20);
  std::string text;
  int64_t micros = 0;
  for (const LineSegment& s : unitsAt20Wpm(line)) {
    decoder.lineChanged(s.level != 0, micros, text);
    micros += s.durationMicros;
  }
  const double dash = decoder.dashMicros(), dot = decoder.dotMicros();
  // ... then one dash twice as long.
  decoder.lineChanged(true, micros, text);
  decoder.lineChanged(false, micros + 6 * 60000, text);
  EXPECT_LT(decoder.dashMicros(), dash * 1.15);
  EXPECT_NEAR(decoder.dotMicros(), dot, dot * 0.15);
}

// The reception with the adaptive decoding, on ports whose other control
// bits read 0 or 1: the text with its blanks, and a key ends it with the
// window cleared (the end-to-end test sees the window).
class AdaptiveReception : public ::testing::TestWithParam<int> {};

TEST_P(AdaptiveReception, WritesWhatTheLineCarries) {
  SimPlatform sim;
  Station station(sim.console, *sim.devices);
  station.config.speedWpm = 18;
  station.config.loopsPerSecond = 1000000;
  station.receiveDecoding = ReceiveDecoding::ADAPTIVE;
  sim.port->setControlReading(GetParam());
  initPort(station);
  station.console.setTextWindow(21, 25);
  std::vector<LineSegment> line = generateKeyedStream(farnsworth(18, 10));
  int64_t length = 0;
  for (const LineSegment& s : line) length += s.durationMicros;
  sim.port->setReceiveScript(line);
  sim.console.keyAt(sim.clock.monotonicMicros() + length + 3000000, "q");
  std::string transcript;
  receiveMorseWithTranscript(station, transcript);
  EXPECT_EQ(transcript, "QRS QRZ? RST 579 TNX FER CALL ");
  for (int row = 21; row <= 25; ++row) EXPECT_EQ(sim.console.screen().rowText(row), std::string(80, ' '));
}

INSTANTIATE_TEST_SUITE_P(OtherBits, AdaptiveReception, ::testing::Values(0x00, 0xFE),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param ? std::string("ReadOne") : std::string("ReadZero");
                         });

// From the radio's audio through the tone detector, clean and in noise.
TEST(AdaptiveReceptionFromAudio, CopiesTheToneDetectorsLine) {
  const std::string text = "CQ CQ DE K2XYZ K2XYZ PSE K";
  for (const double* snr : {static_cast<const double*>(nullptr), &kAudioSnrDb}) {
    testing::AudioReception reception(25, 800);
    reception.station.receiveDecoding = ReceiveDecoding::ADAPTIVE;
    std::vector<float> audio = testing::keyedTextAudio(text, 25, 8000, 700, snr, 0, 17);
    EXPECT_EQ(reception.receive(audio, 8000), text) << (snr ? "in noise" : "clean");
  }
}

struct DecodingSetting {
  const char* setting;
  ReceiveDecoding expected;
  bool told;
};

void PrintTo(const DecodingSetting& c, std::ostream* out) { *out << '"' << c.setting << '"'; }

class DecodingFromEnvironment : public ::testing::TestWithParam<DecodingSetting> {};

TEST_P(DecodingFromEnvironment, ChoosesAndTellsTheUnknown) {
  std::vector<std::string> messages;
  EXPECT_EQ(chooseReceiveDecoding(GetParam().setting, messages), GetParam().expected);
  ASSERT_EQ(messages.size(), GetParam().told ? 1u : 0u);
  if (GetParam().told) {
    EXPECT_EQ(messages[0], std::string("TAVRIN_DECODE=") + GetParam().setting +
                               ": not classic, adaptive or soft; the default is used.");
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, DecodingFromEnvironment,
                         ::testing::Values(DecodingSetting{"", ReceiveDecoding::BY_SOURCE, false},
                                           DecodingSetting{"classic", ReceiveDecoding::CLASSIC, false},
                                           DecodingSetting{"adaptive", ReceiveDecoding::ADAPTIVE, false},
                                           DecodingSetting{"soft", ReceiveDecoding::SOFT, false},
                                           DecodingSetting{"Adaptive", ReceiveDecoding::BY_SOURCE, true},
                                           DecodingSetting{"fast", ReceiveDecoding::BY_SOURCE, true}));

}  // namespace
}  // namespace tavrin
