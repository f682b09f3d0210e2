// The send buffer on the simulated platform: type-ahead, in-flight messages,
// Backspace, the keys above "Z", and the F1 abort.

#include "cw/send/send_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>

#include "cw/morse/morse_table.h"
#include "cw/send/keying.h"
#include "support/sim_station.h"

namespace tavrin {
namespace {

using testing::SimStation;

// A port that also notes what the text window showed at every key-down.
class WatchingPort : public SimulatedPort {
 public:
  WatchingPort(Clock& clock, const Console& console) : SimulatedPort(clock), clock_(clock), console_(console) {
    recordWrites(true);
  }
  void writeRegister(int address, int value) override {
    SimulatedPort::writeRegister(address, value);
    if (address != 888 || value != 1) return;
    std::string row = console_.screen().rowText(console_.screen().windowTop());
    row.erase(row.find_last_not_of(' ') + 1);
    if (shown.empty() || shown.back() != row) shown.push_back(row);
  }
  std::vector<std::string> shown;  // consecutive repeats left out

 private:
  Clock& clock_;
  const Console& console_;
};

// Reads the key line back into characters at weight 1: letters and digits
// as themselves, any other pattern as <pattern>, a word space as a blank.
std::string readBack(const std::vector<PortWriteRecord>& writes, int64_t unit) {
  std::map<std::string, char> letters;
  for (int code = 48; code <= 90; ++code)
    if ((code <= 57 || code >= 65) && kMorsePatterns[code - 33][0]) letters[kMorsePatterns[code - 33]] = static_cast<char>(code);
  std::string out, pattern;
  auto closeCharacter = [&] {
    if (pattern.empty()) return;
    auto it = letters.find(pattern);
    out += it != letters.end() ? std::string(1, it->second) : "<" + pattern + ">";
    pattern.clear();
  };
  bool down = false;
  int64_t since = 0;
  for (const PortWriteRecord& w : writes) {
    if (w.address != 888) continue;
    if (w.value == 1 && !down) {
      int64_t gap = w.micros - since;
      if (!pattern.empty() && gap > 2 * unit + unit / 2) closeCharacter();
      if (gap > 6 * unit && !out.empty()) out += ' ';
      down = true;
      since = w.micros;
    } else if (w.value == 0 && down) {
      pattern += (w.micros - since) < 2 * unit ? '.' : '-';
      down = false;
      since = w.micros;
    }
  }
  closeCharacter();
  return out;
}

// A station at 6000 steps per second and 30 WPM (a unit is 240 µs) keying
// in the bottom window, as keyboard operating mode does.
struct SendingStation {
  SendingStation() {
    s.startUp();
    auto owned = std::make_unique<WatchingPort>(s.sim.clock, s.sim.console);
    port = owned.get();
    s.station.devices.replacePort(std::move(owned));
    StationConfig& config = s.station.config;
    config.loopsPerSecond = 6000;
    config.speedWpm = 30;
    config.myCall = "K1ABC ";
    config.customCq = "CQ TEST ";
    config.memory1 = "MEM ONE ";
    config.memory2 = "MEM TWO ";
    s.station.workingCall = "W1AW ";
    computeTiming(s.station);
    s.sim.console.setTextWindow(21, 25);
    start = s.now();
  }
  int64_t at(int64_t units) const { return start + units * kUnit; }
  void send(const std::string& text) {
    s.station.sendBuffer = text;
    sendBufferedText(s.station);
  }
  std::string keyed() const { return readBack(port->writes(), kUnit); }
  std::string windowRow() const {
    std::string row = s.screen().rowText(21);
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
  }

  static constexpr int64_t kUnit = 240;
  SimStation s;
  WatchingPort* port;
  int64_t start;
};

TEST(SendBufferTest, TypeAheadJoinsTheEndAndShowsAfterTheNextCharacter) {
  SendingStation k;
  // Typed while the first P (15 units with its gap) is keyed.
  k.s.console().keyAt(k.at(3), "a");
  k.s.console().keyAt(k.at(4), "b");
  k.send("PARIS PARIS ");
  EXPECT_EQ(k.keyed(), "PARIS PARIS AB");
  ASSERT_GE(k.port->shown.size(), 3u);
  // Taken in at the poll after P, shown at the redisplay after A.
  EXPECT_EQ(k.port->shown[0], "PARIS PARIS");
  EXPECT_EQ(k.port->shown[1], "ARIS PARIS");
  EXPECT_EQ(k.port->shown[2], "RIS PARIS AB");
  EXPECT_EQ(k.port->shown.back(), "B");
  EXPECT_EQ(k.windowRow(), "");
  EXPECT_EQ(k.s.station.sendBuffer, "");
}

// The work between two characters (the window redrawn, the keys typed
// ahead taken in) runs inside the gap after the first: however long it takes
// (a whole text typed ahead the first time), the key line is keyed as when
// it takes no time at all.
// A key typed while a long character is keyed shows in the window the
// next time the screen is shown, within 50 ms, not after the character: at
// real speeds (one wait step a microsecond) a character of 0 takes seconds.
TEST(SendBufferTest, TypeAheadShowsWithinFiftyMillisecondsOfTheKey) {
  struct Case {
    float wpm;
    int64_t typedAfterMicros;  // from the first key-down, inside the first dash
    const char* key;
    const char* shown;  // the window's row once it is shown
  };
  const Case cases[] = {
      {10, testing::millis(50), "e", "00000E"},
      {22, testing::millis(20), "e", "00000E"},
      {10, testing::millis(100), "[", "00000\\KN"},
      {10, testing::millis(100), "\b", "0000"},  // Backspace takes back what waits
  };
  for (const Case& c : cases) {
    SimStation s;
    s.startUp();
    s.station.config.loopsPerSecond = 1000000;
    s.station.config.speedWpm = c.wpm;
    computeTiming(s.station);
    s.sim.console.setTextWindow(21, 25);
    s.sim.console.abortKeyTrap(true);  // keyboard mode's sending
    const int64_t start = s.now();
    const int64_t typed = start + c.typedAfterMicros;
    int64_t shownAt = -1;
    s.sim.console.onPresent([&] {
      std::string row = s.screen().rowText(21);
      row.erase(row.find_last_not_of(' ') + 1);
      if (shownAt < 0 && s.now() >= typed && row == c.shown) shownAt = s.now();
    });
    s.sim.console.keyAt(typed, c.key);
    s.station.sendBuffer = "00000";
    sendBufferedText(s.station);
    ASSERT_GE(shownAt, 0) << c.key << " at " << c.wpm << " WPM never showed as " << c.shown;
    EXPECT_LE(shownAt - typed, testing::millis(50)) << c.key << " at " << c.wpm << " WPM";
  }
}

TEST(SendBufferTest, WorkBetweenCharactersDoesNotLengthenTheGap) {
  auto keyTimes = [](int64_t costOfTakingKeys) {
    SendingStation k;
    k.s.console().setCostOfTakingKeys(costOfTakingKeys);
    // The spin before an edge covers one look, as on a real machine.
    k.s.station.timer.setSpinMicros(50);
    // All typed before the first character's first element ends.
    for (char c : std::string("EISH 5 TEST")) k.s.console().keyAt(k.at(0), std::string(1, c));
    k.send("T");
    std::vector<int64_t> times;
    for (const PortWriteRecord& w : k.port->writes())
      if (w.address == 888) times.push_back(w.micros - k.start);
    EXPECT_EQ(k.keyed(), "TEISH 5 TEST");
    return times;
  };
  std::vector<int64_t> free = keyTimes(0);
  EXPECT_EQ(keyTimes(20), free);  // 20 us a look: nearly a unit's worth over the typed-ahead text
  EXPECT_EQ(keyTimes(2), free);
}

struct TypedCase {
  const char* name;
  const char* message;
  std::vector<std::string> keys;  // typed one after another while the first character is keyed
  const char* keyed;
};

class TypedWhileSendingTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedWhileSendingTest, KeysWhatTheBufferEndsUpHolding) {
  const TypedCase& c = GetParam();
  SendingStation k;
  int64_t when = k.at(1);
  for (const std::string& key : c.keys) k.s.console().keyAt(when++, key);
  k.send(c.message);
  EXPECT_EQ(k.keyed(), c.keyed);
  EXPECT_EQ(k.s.station.sendBuffer, "");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TypedWhileSendingTest,
    ::testing::Values(
        TypedCase{"F2AddsTheThreeTimesCall", "E ", {extendedKey(scan::F2)},
                  "E W1AW W1AW W1AW DE K1ABC K1ABC K1ABC K"},
        TypedCase{"F3AddsTheCustomCq", "E ", {extendedKey(scan::F3)}, "E CQ TEST"},
        TypedCase{"F4AddsTheQrzMessage", "E ", {extendedKey(scan::F4)}, "E QRZ QRZ DE K1ABC K1ABC <.-.-.>"},
        TypedCase{"F5EndsAfterMyCall", "E ", {extendedKey(scan::F5)}, "E W1AW DE K1ABC"},
        TypedCase{"F6EndsWithKn", "E ", {extendedKey(scan::F6)}, "E W1AW DE K1ABC <-.--.>"},
        TypedCase{"F7AddsTheBreakProsign", "E ", {extendedKey(scan::F7)}, "E <-...-.->"},
        TypedCase{"F8AndF9AddTheMemories", "E ", {extendedKey(scan::F8), extendedKey(scan::F9)},
                  "E MEM ONE MEM TWO"},
        // An extended key without a message is no text: it adds nothing.
        TypedCase{"ArrowsAndOtherKeysAddNothing", "E",
                  {extendedKey(scan::UP), extendedKey(scan::DOWN), extendedKey(scan::LEFT), extendedKey(scan::RIGHT),
                   extendedKey(scan::HOME), extendedKey(scan::END), extendedKey(scan::INS), extendedKey(scan::DEL),
                   extendedKey(scan::F10), extendedKey(scan::F11), extendedKey(scan::F12)},
                  "E"},
        // With the trap off, F1 is one more key without a message.
        TypedCase{"F1WithTheTrapOffAddsNothing", "E", {extendedKey(scan::F1)}, "E"},
        TypedCase{"BackspaceWithTwoWaitingRemovesTheSecond", "EAB", {"\b"}, "EA"},
        TypedCase{"BackspaceWithNothingWaitingRemovesNothing", "E", {"\b"}, "E"},
        TypedCase{"BracketKeysBecomeProsigns", "E", {"[", "]", "{", "}"}, "E<-.--.><...-.-><.-.-.><.-...>"},
        // The bar is the fifth prosign key, typed ahead or not.
        TypedCase{"BarBecomesAa", "EEE", {"|", "a", "b"}, "EEE<.-.->AB"},
        // A caret goes in unchanged and joins the two characters typed after
        // it into one prosign.
        TypedCase{"CaretIntroducesAProsign", "EEE", {"^", "s", "k"}, "EEE<...-.->"},
        // Typed alone at the end of the text, an introducer has nothing to
        // join: it costs a letter gap (two units, short of a word space) and
        // the letters typed later go singly.
        TypedCase{"IntroducerReachedBeforeItsLetters", "E", {"^", "s", "k"}, "ESK"}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

TEST(SendBufferTest, BackspaceSendsTheLoopOnAtOnceWithTheShortenedText) {
  SendingStation k;
  k.s.console().keyAt(k.at(1), "\b");
  k.send("EAB");
  ASSERT_EQ(k.port->shown.size(), 2u);
  EXPECT_EQ(k.port->shown[0], "EAB");
  EXPECT_EQ(k.port->shown[1], "A");
}

TEST(SendBufferTest, EnterTypedWhileSendingIsSkippedWithoutAPause) {
  SendingStation k;
  k.s.console().keyAt(k.at(1), "\r");
  k.s.console().keyAt(k.at(2), "e");
  k.send("E");
  EXPECT_EQ(k.keyed(), "EE");
  // Two letters of 2 + 2 units each; the Enter costs nothing.
  EXPECT_EQ(k.s.now() - k.start, 8 * SendingStation::kUnit);
}

TEST(SendBufferTest, EmptyTextReturnsAtOnceAfterClearingTheWindow) {
  SendingStation k;
  k.s.sim.console.writeText("OLD TEXT");
  k.send("");
  EXPECT_EQ(k.s.now(), k.start);
  EXPECT_TRUE(k.port->writes().empty());
  EXPECT_EQ(k.windowRow(), "");
}

// F1 with the trap armed, at a time in µs from the start.
struct AbortCase {
  const char* name;
  const char* message;
  int64_t f1Micros;
  const char* writes;  // key-line writes, µs from the start
  int64_t endMicros;
};

std::string keyLine(const SendingStation& k) {
  std::ostringstream out;
  for (const PortWriteRecord& w : k.port->writes())
    if (w.address == 888) out << (w.value ? "down@" : "up@") << w.micros - k.start << " ";
  return out.str();
}

class AbortTest : public ::testing::TestWithParam<AbortCase> {};

TEST_P(AbortTest, KeyUpAtOnceAndTheRestOfTheCharacterSilent) {
  const AbortCase& c = GetParam();
  SendingStation k;
  k.s.station.config.sidetoneOn = 1;
  k.s.sim.console.abortKeyTrap(true);
  // Typed before F1: thrown away with the waiting text.
  k.s.console().keyAt(k.start + 100, "a");
  k.s.console().keyAt(k.start + c.f1Micros, extendedKey(scan::F1));
  k.send(c.message);
  EXPECT_EQ(keyLine(k), c.writes);
  EXPECT_EQ(k.s.now() - k.start, c.endMicros);
  EXPECT_EQ(k.windowRow(), "");
  EXPECT_EQ(k.s.station.sendBuffer, "");
  // The sidetone stops with the key, and nothing sounds after it.
  const std::vector<ToneEvent>& tones = k.s.sim.tone->events();
  ASSERT_GE(tones.size(), 2u);
  EXPECT_EQ(tones[1].micros - k.start, std::min<int64_t>(c.f1Micros, 720));  // the first dash ends at 720
  EXPECT_EQ(tones[1].hz, 0);
  for (size_t i = 2; i < tones.size(); ++i) EXPECT_EQ(tones[i].hz, 0) << "tone event " << i;
}

INSTANTIATE_TEST_SUITE_P(
    F1, AbortTest,
    ::testing::Values(
        // K: the first dash (0..720) is cut at 400; its count runs out with the
        // key up, then the dot and the dash of K follow; the rest is lost.
        // K: the first dash (0..720) is cut at 400; its count runs out with the
        // key up, and the dot and the dash of K after it stay silent; the rest
        // is lost.
        AbortCase{"InTheMiddleOfADash", "KKKK TEST", 400, "down@0 up@400 up@720 ", 1440},
        // Between the dash and the dot: nothing more of the K is keyed.
        AbortCase{"InTheGapAfterAnElement", "KKKK TEST", 800, "down@0 up@720 up@800 ", 1440},
        // A prosign is taken from the buffer before it is keyed, so the blank
        // the abort leaves is keyed after it as a silent word space.
        AbortCase{"InAProsign", "\\KN EEEE", 400, "down@0 up@400 up@720 ", 1440 + 960}),
    [](const ::testing::TestParamInfo<AbortCase>& info) { return std::string(info.param.name); });

TEST(AbortTest, OutsideSendingReleasesTheKeyAndLeavesOneBlank) {
  SendingStation k;
  k.s.station.sendBuffer = "WAITING";
  k.s.sim.console.keyAt(k.start, "X");
  k.s.sim.console.keyAt(k.start, "Y");
  k.s.sim.console.writeText("SHOWN");
  abortSending(k.s.station);
  EXPECT_EQ(k.s.station.sendBuffer, " ");
  EXPECT_EQ(k.s.station.keyToken, " ");
  EXPECT_EQ(k.s.sim.console.readKey(), "");
  EXPECT_EQ(keyLine(k), "up@0 ");
  EXPECT_EQ(k.windowRow(), "");
}

}  // namespace
}  // namespace tavrin
