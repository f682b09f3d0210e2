// Element timing and keying on the simulated platform: the counts, and the
// exact timeline of port writes and tone calls in virtual microseconds.

#include "cw/send/keying.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "cw/send/send_buffer.h"
#include "support/sim_station.h"

namespace tavrin {
namespace {

using testing::SimStation;

struct TimingCase {
  float loopsPerSecond, speedWpm, weight;
  float dotLoops, markDot, elementGap, markDash;
};

class ComputeTimingTest : public ::testing::TestWithParam<TimingCase> {};

TEST_P(ComputeTimingTest, GivesTheFourCounts) {
  const TimingCase& c = GetParam();
  SimStation s;
  s.station.config.loopsPerSecond = c.loopsPerSecond;
  s.station.config.speedWpm = c.speedWpm;
  s.station.config.weight = c.weight;
  computeTiming(s.station);
  const ElementTiming& t = s.station.timing;
  EXPECT_EQ(t.dotLoops, c.dotLoops);
  EXPECT_EQ(t.markDot, c.markDot);
  EXPECT_EQ(t.elementGap, c.elementGap);
  EXPECT_EQ(t.markDash, c.markDash);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, ComputeTimingTest,
    ::testing::Values(TimingCase{6000, 30, 1, 240, 240, 240, 720},
                      TimingCase{6000, 60, 0.5f, 120, 60, 180, 300},
                      // 0.7 as a single is just below 0.7: the dot is 167 steps, not 168.
                      TimingCase{6000, 30, 0.7f, 240, 167, 313, 647},
                      TimingCase{6000, 30, 1.5f, 240, 360, 120, 840},
                      TimingCase{1000000, 20, 1, 60000, 60000, 60000, 180000},
                      TimingCase{1000000, 5, 1.5f, 240000, 360000, 120000, 840000},
                      // Fewer steps per second than dots per second: every wait is empty.
                      TimingCase{20, 30, 1, 0, 0, 0, 0}));

// A port that notes, with each write, how many tone calls came before it, so
// that the timeline shows the true order of port writes and tone calls.
class OrderedPort : public SimulatedPort {
 public:
  OrderedPort(Clock& clock, const RecordingTone& tone) : SimulatedPort(clock), clock_(clock), tone_(tone) {}
  void writeRegister(int address, int value) override {
    SimulatedPort::writeRegister(address, value);
    log_.push_back({clock_.monotonicMicros(), address, value, tone_.events().size()});
  }
  struct Write {
    int64_t micros;
    int address, value;
    size_t toneCallsBefore;
  };
  std::vector<Write> log_;

 private:
  Clock& clock_;
  const RecordingTone& tone_;
};

// A station keying at 6000 steps per second, 30 WPM (one unit = 240 steps).
struct KeyingStation {
  KeyingStation(float loopsPerSecond, float weight, float sidetone) {
    s.startUp();
    auto owned = std::make_unique<OrderedPort>(s.sim.clock, *s.sim.tone);
    port = owned.get();
    s.station.devices.replacePort(std::move(owned));
    StationConfig& config = s.station.config;
    config.loopsPerSecond = loopsPerSecond;
    config.speedWpm = 30;
    config.weight = weight;
    config.sidetoneOn = sidetone;
    config.toneHz = 700;
    computeTiming(s.station);
    s.sim.tone->clear();
    start = s.now();
  }

  // "tone700@0 down@0 up@240 quiet@240 ... end@2160", times from the start.
  std::string timeline() {
    std::ostringstream out;
    const std::vector<ToneEvent>& tones = s.sim.tone->events();
    size_t nextTone = 0;
    auto putTone = [&](const ToneEvent& e) {
      if (e.hz) out << "tone" << e.hz; else out << "quiet";
      out << "@" << e.micros - start << " ";
    };
    for (const OrderedPort::Write& w : port->log_) {
      while (nextTone < w.toneCallsBefore) putTone(tones[nextTone++]);
      if (w.address != 888) out << "port" << w.address << "=";
      out << (w.value == 1 ? "down" : w.value == 0 ? "up" : "value" + std::to_string(w.value)) << "@"
          << w.micros - start << " ";
    }
    while (nextTone < tones.size()) putTone(tones[nextTone++]);
    out << "end@" << s.now() - start;
    return out.str();
  }

  SimStation s;
  OrderedPort* port;
  int64_t start;
};

enum class Via { SEND_CHARACTER, SEND_BUFFER };

struct TimelineCase {
  const char* name;
  float loopsPerSecond, weight, sidetone;
  Via via;
  const char* buffer;
  const char* timeline;
  bool removed;            // what sendCharacter reported
  const char* bufferAfter;
  // The cases below were counted with the wide spacing (a letter gap of 3
  // units after the element's own); the standard one takes one unit less.
  Spacing spacing = Spacing::WIDE;
};

class KeyingTimelineTest : public ::testing::TestWithParam<TimelineCase> {};

TEST_P(KeyingTimelineTest, WritesAndTonesAtTheCountedTimes) {
  const TimelineCase& c = GetParam();
  KeyingStation k(c.loopsPerSecond, c.weight, c.sidetone);
  k.s.station.spacing = c.spacing;
  bool removed = false;
  std::string buffer = c.buffer;
  if (c.via == Via::SEND_CHARACTER) {
    removed = sendCharacter(k.s.station, buffer);
  } else {
    k.s.station.sendBuffer = buffer;
    sendBufferedText(k.s.station);
    buffer = k.s.station.sendBuffer;
  }
  EXPECT_EQ(k.timeline(), c.timeline);
  if (c.via == Via::SEND_CHARACTER) {
    EXPECT_EQ(removed, c.removed);
  }
  EXPECT_EQ(buffer, c.bufferAfter);
}

constexpr Via CHAR = Via::SEND_CHARACTER;
constexpr Via BUFFER = Via::SEND_BUFFER;

INSTANTIATE_TEST_SUITE_P(
    Timelines, KeyingTimelineTest,
    ::testing::Values(
        // A: dot and dash, each with its gap, then the letter gap; the tone
        // starts before the key goes down and stops after it comes up.
        TimelineCase{"Letter", 6000, 1, 1, CHAR, "A",
                     "tone700@0 down@0 up@240 quiet@240 tone700@480 down@480 up@1200 quiet@1200 end@2160",
                     false, "A"},
        TimelineCase{"ToneOnlyWhenSidetoneIsOne", 6000, 1, 2, CHAR, "A",
                     "down@0 up@240 down@480 up@1200 end@2160", false, "A"},
        // E, letter gap, T, letter gap, word space, E: 4 units of key-up
        // between characters and 8 between words.
        TimelineCase{"WordWithGaps", 6000, 1, 0, BUFFER, "ET E",
                     "down@0 up@240 down@1200 up@1920 down@3840 up@4080 end@5040", false, ""},
        TimelineCase{"ProsignFromTheBuffer", 6000, 1, 0, BUFFER, "\\KN",
                     "down@0 up@720 down@960 up@1200 down@1440 up@2160 down@2400 up@3120 down@3360 up@3600 end@4560",
                     false, ""},
        TimelineCase{"ProsignLeavesTheNextCharacter", 6000, 1, 0, CHAR, "\\KNE",
                     "down@0 up@720 down@960 up@1200 down@1440 up@2160 down@2400 up@3120 down@3360 up@3600 end@4560",
                     true, "E"},
        TimelineCase{"AnyCodeAboveZIntroducesAProsign", 6000, 1, 0, CHAR, "|AA",
                     "down@0 up@240 down@480 up@1200 down@1440 up@1680 down@1920 up@2640 end@3600", true, ""},
        TimelineCase{"BlankIsAWordSpace", 6000, 1, 1, CHAR, " ", "end@960", false, " "},
        TimelineCase{"ControlCharacterTakesNoTime", 6000, 1, 1, CHAR, "\r", "end@0", false, "\r"},
        TimelineCase{"NoPatternCostsALetterGap", 6000, 1, 1, CHAR, "@", "end@720", false, "@"},
        TimelineCase{"Weight05", 6000, 0.5f, 0, CHAR, "A", "down@0 up@120 down@480 up@1080 end@2160", false, "A"},
        TimelineCase{"Weight07", 6000, 0.7f, 0, CHAR, "A", "down@0 up@167 down@480 up@1127 end@2160", false, "A"},
        TimelineCase{"Weight15", 6000, 1.5f, 0, CHAR, "A", "down@0 up@360 down@480 up@1320 end@2160", false, "A"},
        TimelineCase{"DotLoopsZero", 20, 1, 1, CHAR, "A",
                     "tone700@0 down@0 up@0 quiet@0 tone700@0 down@0 up@0 quiet@0 end@0", false, "A"},
        // A blank as the second letter adds nothing and is taken with the prosign.
        TimelineCase{"ProsignWithBlankKeysOneLetter", 6000, 1, 0, CHAR, "\\K ",
                     "down@0 up@720 down@960 up@1200 down@1440 up@2160 end@3120", true, ""},
        // Fewer than two letters after the introducer: what is there is keyed.
        TimelineCase{"IntroducerWithOneLetter", 6000, 1, 0, CHAR, "\\K",
                     "down@0 up@720 down@960 up@1200 down@1440 up@2160 end@3120", true, ""},
        TimelineCase{"LoneIntroducerKeysOnlyTheGap", 6000, 1, 0, CHAR, "\\", "end@720", true, ""},
        TimelineCase{"LowerCaseProsignLetters", 6000, 1, 0, CHAR, "\\kn",
                     "down@0 up@720 down@960 up@1200 down@1440 up@2160 down@2400 up@3120 down@3360 up@3600 end@4560",
                     true, ""},
        // Control characters and codes above Z inside a prosign add no elements.
        TimelineCase{"ControlCharacterInAProsign", 6000, 1, 0, CHAR, "\\\x01K",
                     "down@0 up@720 down@960 up@1200 down@1440 up@2160 end@3120", true, ""},
        TimelineCase{"HighBytesInAProsign", 6000, 1, 0, CHAR, "\xC3\xA9\\E", "end@720", true, "E"},
        // Standard spacing: 3 units of key-up between characters, 7 between
        // words; the weight still moves the element's own gap.
        TimelineCase{"StandardLetter", 6000, 1, 1, CHAR, "A",
                     "tone700@0 down@0 up@240 quiet@240 tone700@480 down@480 up@1200 quiet@1200 end@1920", false,
                     "A", Spacing::STANDARD},
        TimelineCase{"StandardWordWithGaps", 6000, 1, 0, BUFFER, "ET E",
                     "down@0 up@240 down@960 up@1680 down@3360 up@3600 end@4320", false, "", Spacing::STANDARD},
        TimelineCase{"StandardWeight15", 6000, 1.5f, 0, BUFFER, "EE", "down@0 up@360 down@960 up@1320 end@1920",
                     false, "", Spacing::STANDARD},
        TimelineCase{"StandardProsignIsOneCharacter", 6000, 1, 0, BUFFER, "\\KN",
                     "down@0 up@720 down@960 up@1200 down@1440 up@2160 down@2400 up@3120 down@3360 up@3600 end@4320",
                     false, "", Spacing::STANDARD}),
    [](const ::testing::TestParamInfo<TimelineCase>& info) { return std::string(info.param.name); });

TEST(KeyingTest, DeadlinesChainAcrossTheElementsOfAMessage) {
  // 20 WPM at a calibrated 10^6 steps per second: "PARIS " is the standard
  // 50 units of 60 ms, and nothing drifts over the text.
  KeyingStation k(1000000, 1, 0);
  k.s.station.config.speedWpm = 20;
  computeTiming(k.s.station);
  std::string text;
  for (int i = 0; i < 10; ++i) text += "PARIS ";
  k.s.station.sendBuffer = text;
  sendBufferedText(k.s.station);
  EXPECT_EQ(k.s.now() - k.start, 10 * 50 * 60000);
  ASSERT_FALSE(k.port->log_.empty());
  EXPECT_EQ(k.port->log_.back().value, 0);
  // The last key-up is followed by the element gap, the letter gap and the word space.
  EXPECT_EQ(k.port->log_.back().micros - k.start, (10 * 50 - (1 + 2 + 4)) * 60000);
}

}  // namespace
}  // namespace tavrin
