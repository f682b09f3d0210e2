// The speed keys and Escape in keyboard mode: PgUp and PgDn step the speed by
// 2 WPM within 5..60 whether the keyboard waits or sends, and are never
// keyed; Escape aborts as F1 does.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/screen_flow.h"
#include "core/station.h"
#include "cw/send/keying.h"
#include "cw/send/send_buffer.h"
#include "platform/files/number_form.h"
#include "ui/keyed_text.h"

namespace tavrin::testing {
namespace {

const std::string kEscape = "\x1b";

class OperatingKeysTest : public ::testing::Test {
 protected:
  OperatingKeysTest() { station().menuItem = 13; }
  Station& station() { return *w.station; }
  const ScreenModel& screen() { return w.console.screen(); }
  void key(int64_t afterMicros, const std::string& k) { w.console.keyAfter(afterMicros, k); }
  void run() {
    w.port->clearWrites();
    try {
      tavrin::runScreens(station(), Screen::MAIN_MENU);
    } catch (const SimulationEnded&) {
    }
  }
  std::string keyed() {
    std::string all;
    for (const Transmission& t : w.keying()) all += (all.empty() ? "" : " | ") + t.keyed;
    return all;
  }
  // The Speed block as the main screen shows it.
  std::string speedBlock() {
    std::string text = screen().rowText(12).substr(54);
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, text.find_first_not_of(' '));
    return text;
  }
  // The length of each key-down, in order.
  std::vector<int64_t> markLengths() {
    std::vector<int64_t> marks;
    int64_t downAt = -1;
    for (const PortWriteRecord& r : w.port->writes()) {
      if (r.address != static_cast<int>(station().config.portAddress)) continue;
      if (r.value == station().keyDownLevel && downAt < 0) downAt = r.micros;
      if (r.value == station().keyUpLevel && downAt >= 0) {
        marks.push_back(r.micros - downAt);
        downAt = -1;
      }
    }
    return marks;
  }
  // A dash's mark at a speed and weight 1: three units of wait steps (one
  // step per microsecond here).
  static int64_t dashAt(float wpm) { return 3 * static_cast<int64_t>(std::floor(1000000.0f / (wpm / 1.2f))); }

  WatchedStation w;
};

struct WaitingSpeedCase {
  const char* name;
  float startWpm;
  std::vector<int> scanCodes;  // pressed one second apart while keyboard mode waits
  float endWpm;
};

class SpeedWhileWaitingTest : public OperatingKeysTest, public ::testing::WithParamInterface<WaitingSpeedCase> {};

TEST_P(SpeedWhileWaitingTest, StepsTheSpeedShowsItAtOnceAndKeysNothing) {
  const WaitingSpeedCase& c = GetParam();
  station().config.speedWpm = c.startWpm;
  computeTiming(station());
  for (int code : c.scanCodes) key(seconds(1), extendedKey(code));
  run();
  EXPECT_EQ(station().config.speedWpm, c.endWpm);
  EXPECT_EQ(station().timing.dotLoops, std::floor(1000000.0f / (c.endWpm / 1.2f)));
  EXPECT_EQ(speedBlock(), "Speed: " + numberDigits(c.endWpm) + " WPM");
  EXPECT_EQ(keyed(), "");
  EXPECT_TRUE(w.port->writes().empty()) << "the key line was touched";
  EXPECT_TRUE(station().console.abortKeyTrapOn()) << "keyboard mode was left";
  EXPECT_EQ(w.console.windowText(), "");
}

const WaitingSpeedCase kWaitingSpeedCases[] = {
    {"PgUpAddsTwo", 20, {scan::PGUP}, 22},
    {"PgDnTakesTwo", 20, {scan::PGDN}, 18},
    {"SeveralSteps", 20, {scan::PGUP, scan::PGUP, scan::PGUP, scan::PGDN}, 24},
    {"UpToSixtyAndNoFurther", 57, {scan::PGUP, scan::PGUP, scan::PGUP}, 60},
    {"DownToFiveAndNoFurther", 8, {scan::PGDN, scan::PGDN, scan::PGDN}, 5},
    {"BackUpFromFive", 5, {scan::PGUP}, 7},
};

INSTANTIATE_TEST_SUITE_P(KeyboardMode, SpeedWhileWaitingTest, ::testing::ValuesIn(kWaitingSpeedCases),
                         [](const ::testing::TestParamInfo<WaitingSpeedCase>& info) { return info.param.name; });

struct SendingSpeedCase {
  const char* name;
  int scanCode;
  float endWpm;
};

class SpeedWhileSendingTest : public OperatingKeysTest, public ::testing::WithParamInterface<SendingSpeedCase> {};

// "TT" typed at once: the key is pressed during the first T's dash, which
// keeps its speed; the second T is keyed at the new one.
TEST_P(SpeedWhileSendingTest, TakesEffectFromTheNextCharacterAndAddsNothing) {
  const SendingSpeedCase& c = GetParam();
  key(seconds(1), "T");
  key(millis(1), "T");
  key(millis(50), extendedKey(c.scanCode));
  run();
  EXPECT_EQ(keyed(), "- -");
  EXPECT_EQ(markLengths(), (std::vector<int64_t>{dashAt(20), dashAt(c.endWpm)}));
  EXPECT_EQ(station().config.speedWpm, c.endWpm);
  EXPECT_EQ(speedBlock(), "Speed: " + numberDigits(c.endWpm) + " WPM");
  EXPECT_TRUE(station().console.abortKeyTrapOn());
}

const SendingSpeedCase kSendingSpeedCases[] = {
    {"PgUp", scan::PGUP, 22},
    {"PgDn", scan::PGDN, 18},
};

INSTANTIATE_TEST_SUITE_P(KeyboardMode, SpeedWhileSendingTest, ::testing::ValuesIn(kSendingSpeedCases),
                         [](const ::testing::TestParamInfo<SendingSpeedCase>& info) { return info.param.name; });

TEST_F(OperatingKeysTest, SaveKeepsTheSpeedSetWithTheKeys) {
  key(seconds(1), extendedKey(scan::PGUP));
  key(seconds(1), extendedKey(scan::UP));     // to the Weight block
  key(seconds(1), extendedKey(scan::RIGHT));  // to SAVE
  key(seconds(1), "\r");
  run();
  std::string saved = w.folder.read("cw.dat");
  EXPECT_NE(saved.find("\r\n22\r\n"), std::string::npos) << saved;
}

TEST_F(OperatingKeysTest, OutsideKeyboardModePgUpIsNoSpeedKey) {
  // The trap is off: PgUp is a key without a message there, and adds nothing.
  station().sendBuffer = "E";
  w.console.keyAt(w.now(), extendedKey(scan::PGUP));
  w.port->clearWrites();
  ASSERT_TRUE(w.runUntilDone(sendBufferedText));
  EXPECT_EQ(keyed(), ".");
  EXPECT_EQ(station().config.speedWpm, 20);
}

TEST_F(OperatingKeysTest, EscapeWhileWaitingClearsTheWindowAndReleasesTheKey) {
  key(seconds(1), "E");
  key(seconds(2), kEscape);
  const int64_t escapeAt = w.console.lastScriptedMicros();
  run();
  bool keyUpAtEscape = false;
  for (const PortWriteRecord& r : w.port->writes())
    keyUpAtEscape |= r.micros == escapeAt && r.value == station().keyUpLevel;
  EXPECT_TRUE(keyUpAtEscape);
  EXPECT_EQ(w.console.windowText(), "");
  EXPECT_EQ(keyed(), ".");
  EXPECT_TRUE(station().console.abortKeyTrapOn()) << "Escape must not leave keyboard mode";
}

TEST_F(OperatingKeysTest, EscapeWhileSendingDropsWhatWaits) {
  // A memory of five words; Escape during the E (T lasts 420 ms with its gaps).
  station().config.memory1 = "TEST TEST TEST TEST TEST";
  key(seconds(1), extendedKey(scan::F7));
  key(millis(450), kEscape);
  key(seconds(5), "E");
  run();
  // The T and the character being keyed (E) are finished; the rest is lost.
  EXPECT_EQ(keyed(), "- . | .");
}

// What the help and the README tell about stored texts: a bracket there is
// no prosign key but joins the two characters after it, so the SK is lost,
// while the backslash form keys it.
TEST_F(OperatingKeysTest, StoredTextKeysABracketAsAJoinAndABackslashAsTheProsign) {
  station().config.memory1 = "73 ] EE";
  station().config.memory2 = "73 \\SK EE";
  key(seconds(1), extendedKey(scan::F7));
  key(seconds(10), extendedKey(scan::F8));
  run();
  EXPECT_EQ(keyed(), expectedKeying(station(), "73 EE") + " | " + expectedKeying(station(), "73 \\SK EE"));
}

}  // namespace
}  // namespace tavrin::testing
