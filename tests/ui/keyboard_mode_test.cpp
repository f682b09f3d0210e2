/*
 * Runs the real screen loop from the main menu into keyboard mode and types at it with scripted
 * keys. The loop ends when the script runs out, and the tests then look at the Morse that was
 * sent, the text in the bottom window, the inverted parts of the screen and the station's fields.
 * The abort key trap serves as the sign that keyboard mode is still active, since leaving the mode
 * turns it off. Tables of keys, messages and arrows run through parameterised fixtures built on
 * the common one.
 */
#include "ui/keyboard_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/screen_flow.h"
#include "core/station.h"
#include "ui/keyed_text.h"

namespace tavrin::testing {
namespace {

// One field per line: a record of eight column names, then one contact with K2XYZ for the
// duplicate check to find.
const char kLoggedK2xyz[] =
    "CALL\r\nNAME\r\nCITY\r\nSTATE\r\nDATE\r\nTIME\r\nREPORT\r\nNOTES\r\n"
    "K2XYZ\r\nBOB\r\nBOSTON\r\nMA\r\n01-02-26\r\n12:34\r\n599\r\nFB\r\n";

// Keyboard mode as the operator reaches it: the main screen drawn with the
// Keyboard block selected.
class KeyboardModeTest : public ::testing::Test {
 protected:
  // The arguments are passed on to the station, which lets a derived fixture start it with AUTO.
  explicit KeyboardModeTest(std::vector<std::string> arguments = {})
      : w(arguments, [](const TempFolder& folder) { folder.write("log.dat", kLoggedK2xyz); }) {
    // With item 13 selected the main menu goes on to keyboard mode without waiting for a key.
    station().menuItem = 13;
  }
  Station& station() { return *w.station; }
  const ScreenModel& screen() { return w.console.screen(); }
  // A working call just entered, as the working-call editor leaves it.
  void enterWorkingCall(const std::string& call) {
    // The working call ends in a blank, while the call to check has none and so has the form found
    // in the log.
    station().workingCall = call + " ";
    station().dupeCheckCall = call;
    station().dupeCheckPending = true;
  }
  // The delay counts from the key scripted before, so a test reads as a sequence of pauses and
  // keys.
  void key(int64_t afterMicros, const std::string& k) { w.console.keyAfter(afterMicros, k); }
  void run(Screen first = Screen::MAIN_MENU) {
    // Drops what was written before the run, so that the checks on port writes see this run only.
    w.port->clearWrites();
    try {
      tavrin::runScreens(station(), first);
    } catch (const SimulationEnded&) {
    }
  }
  // Joins separate transmissions with " | ", so ". | -" means an E and a T sent apart. The result
  // is empty if nothing was sent.
  std::string keyed() {
    std::vector<Transmission> sent = w.keying();
    std::string all;
    for (const Transmission& t : sent) all += (all.empty() ? "" : " | ") + t.keyed;
    return all;
  }
  // Two cells stand for the whole legend.
  bool legendInverted() { return screen().cell(14, 4).inverted && screen().cell(18, 59).inverted; }
  bool keyboardBlockHighlighted() { return screen().cell(12, 8).inverted; }
  // Time, port address and key-up level must all match in a single write; a release at another
  // moment does not count.
  bool keyUpWrittenAt(int64_t micros) {
    for (const PortWriteRecord& r : w.port->writes())
      if (r.micros == micros && r.address == static_cast<int>(station().config.portAddress) &&
          r.value == station().keyUpLevel)
        return true;
    return false;
  }

  WatchedStation w;
};

TEST_F(KeyboardModeTest, EntryShowsTheLegendInvertedWithTheKeyboardBlockHighlighted) {
  station().workingCall = "K2XYZ ";
  run();
  EXPECT_TRUE(station().console.abortKeyTrapOn());
  EXPECT_TRUE(station().bottomWindowActive);
  // Keyboard mode scrolls its text in the bottom five rows only.
  EXPECT_EQ(screen().windowTop(), 21);
  EXPECT_EQ(screen().windowBottom(), 25);
  expectGoldenScreen(screen(), "keyboard_mode_entry");
}

struct TypedCase {
  const char* name;
  std::vector<std::string> keys;  // typed 10 ms apart, so later ones are type-ahead
  std::string expectedKeyed;
};

class TypedKeyTest : public KeyboardModeTest, public ::testing::WithParamInterface<TypedCase> {};

// The first key comes a second after the start, when the mode is already waiting; the rest follow
// while it may still be sending. In the expected text a single blank is a letter gap and " / " a
// word space.
TEST_P(TypedKeyTest, IsKeyedAsTheOperatorMeantIt) {
  const TypedCase& c = GetParam();
  key(seconds(1), c.keys[0]);
  for (size_t i = 1; i < c.keys.size(); ++i) key(millis(10), c.keys[i]);
  run();
  EXPECT_EQ(keyed(), c.expectedKeyed);
  EXPECT_TRUE(station().console.abortKeyTrapOn()) << "keyboard mode was left";
}

// A prosign key followed at once by an E typed ahead: the E follows after a
// letter gap, so the prosign put its three characters and no blank.
const TypedCase kTypedCases[] = {
    {"LowerCaseLetter", {"q"}, "--.-"},
    {"UpperCaseLetter", {"Q"}, "--.-"},
    {"Digit", {"5"}, "....."},
    {"KnKey", {"[", "E"}, "-.--. ."},
    {"SkKey", {"]", "E"}, "...-.- ."},
    {"ArKey", {"{", "E"}, ".-.-. ."},
    {"AsKey", {"}", "E"}, ".-... ."},
    {"AaKey", {"|", "E"}, ".-.- ."},
    {"TypeAheadJoinsTheBuffer", {"c", "q"}, "-.-. --.-"},
    {"BlankKeysAWordSpace", {"E", " ", "E"}, ". / ."},
};

// The names become part of the test names, so they must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(KeyboardMode, TypedKeyTest, ::testing::ValuesIn(kTypedCases),
                         [](const ::testing::TestParamInfo<TypedCase>& info) { return info.param.name; });

struct FunctionKeyCase {
  const char* name;
  int scanCode;
  std::string workingCall;
  // Text as it is handed over for sending, before it is turned into Morse; empty for a key that
  // sends nothing.
  std::string message;
};

class FunctionKeyTest : public KeyboardModeTest, public ::testing::WithParamInterface<FunctionKeyCase> {};

TEST_P(FunctionKeyTest, SendsItsMessage) {
  const FunctionKeyCase& c = GetParam();
  station().workingCall = c.workingCall;
  // Three different texts, so that a mix-up between F3, F7 and F8 shows.
  station().config.customCq = "CQ TEST";
  station().config.memory1 = "TNX";
  station().config.memory2 = "73";
  key(seconds(1), extendedKey(c.scanCode));
  run();
  // A message such as the one for F5 ends in blanks, which can leave word spaces at the end with
  // no mark after them. The sent text has no such tail, so the loop below strips each closing "
  // /".
  std::string expected = expectedKeying(station(), c.message);
  while (expected.size() >= 2 && expected.compare(expected.size() - 2, 2, " /") == 0) expected.resize(expected.size() - 2);
  EXPECT_EQ(keyed(), expected);
  EXPECT_TRUE(station().console.abortKeyTrapOn());
}

const FunctionKeyCase kFunctionKeyCases[] = {
    {"F2", scan::F2, "", "CQ CQ CQ DE W1AW W1AW W1AW K "},
    {"F3", scan::F3, "", "CQ TEST"},
    {"F4", scan::F4, "K2XYZ ", "K2XYZ K2XYZ DE W1AW W1AW \\AR "},
    {"F4WithoutCall", scan::F4, "", "QRZ QRZ DE W1AW W1AW \\AR "},
    {"F5", scan::F5, "K2XYZ ", "K2XYZ DE W1AW  "},
    {"F6", scan::F6, "K2XYZ ", "K2XYZ DE W1AW \\KN "},
    {"F7", scan::F7, "", "TNX"},
    {"F8", scan::F8, "", "73"},
    {"F11", scan::F11, "K2XYZ ", ""},
};

INSTANTIATE_TEST_SUITE_P(KeyboardMode, FunctionKeyTest, ::testing::ValuesIn(kFunctionKeyCases),
                         [](const ::testing::TestParamInfo<FunctionKeyCase>& info) { return info.param.name; });

TEST_F(KeyboardModeTest, DuplicateCheckListsEarlierContactsOnceAtEntry) {
  enterWorkingCall("K2XYZ");
  run();
  // One beep for one check; later tests use the count to prove that the check did not run again.
  EXPECT_EQ(w.console.beeps(), 1);
  EXPECT_NE(screen().rowText(21).find("K2XYZ"), std::string::npos);
  // Cleared once the check is done, which is why entering the mode again does not repeat it.
  EXPECT_FALSE(station().dupeCheckPending);
}

TEST_F(KeyboardModeTest, IgnoredTokensLeaveTheWindowUnchanged) {
  enterWorkingCall("K2XYZ");
  for (const std::string& k : {std::string("\b"), std::string("\r"), extendedKey(scan::F10), extendedKey(scan::F11),
                               extendedKey(scan::HOME)})
    key(seconds(1), k);
  run();
  const std::vector<std::string>& shown = w.console.windowHistory();
  ASSERT_FALSE(shown.empty());
  std::string listing = shown.back();
  // The listing is the last state and occurs just once, so no key cleared the window or drew it
  // anew.
  EXPECT_NE(listing.find("K2XYZ"), std::string::npos);
  // From the listing on, the window never showed anything else.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), listing), 1);
  EXPECT_EQ(shown.back(), listing);
  EXPECT_EQ(keyed(), "");
}

TEST_F(KeyboardModeTest, F1WhileWaitingClearsTheWindowAndReleasesTheKey) {
  enterWorkingCall("K2XYZ");
  key(seconds(2), extendedKey(scan::F1));
  // Taken right after F1 is scripted, so it is the moment at which F1 arrives.
  int64_t abortAt = w.console.lastScriptedMicros();
  run();
  // The release carries the same microsecond as the key press, so nothing may delay it.
  EXPECT_TRUE(keyUpWrittenAt(abortAt));
  EXPECT_EQ(w.console.windowText(), "");
  EXPECT_TRUE(station().console.abortKeyTrapOn()) << "F1 must not leave keyboard mode";
  EXPECT_EQ(keyed(), "");
}

struct ArrowCase {
  const char* name;
  int scanCode;
  int menuItemAfter;
};

class LeavingTest : public KeyboardModeTest, public ::testing::WithParamInterface<ArrowCase> {};

// From item 13, Up leads to 10, Left to 12 and Right to 14. Leaving restores the full window and
// takes away both highlights, but the old text remains.
TEST_P(LeavingTest, ArrowMovesTheHighlightWithoutARedraw) {
  enterWorkingCall("K2XYZ");
  key(seconds(1), extendedKey(GetParam().scanCode));
  run();
  EXPECT_EQ(station().menuItem, GetParam().menuItemAfter);
  EXPECT_FALSE(station().console.abortKeyTrapOn());
  EXPECT_FALSE(station().bottomWindowActive);
  EXPECT_EQ(screen().windowTop(), 1);
  EXPECT_EQ(screen().windowBottom(), 25);
  EXPECT_FALSE(legendInverted());
  EXPECT_FALSE(keyboardBlockHighlighted());
  // No redraw: the bottom rows keep the last text of keyboard mode.
  EXPECT_NE(screen().rowText(21).find("K2XYZ"), std::string::npos);
}

const ArrowCase kArrowCases[] = {
    {"Up", scan::UP, 10},
    {"Left", scan::LEFT, 12},
    {"Right", scan::RIGHT, 14},
};

INSTANTIATE_TEST_SUITE_P(KeyboardMode, LeavingTest, ::testing::ValuesIn(kArrowCases),
                         [](const ::testing::TestParamInfo<ArrowCase>& info) { return info.param.name; });

// Down leaves the selection at 13, so the loop comes straight back into keyboard mode. The E that
// follows is sent, which shows that the mode is running and not merely drawn.
TEST_F(KeyboardModeTest, DownReentersAtOnceWithoutRepeatingTheDuplicateCheck) {
  enterWorkingCall("K2XYZ");
  key(seconds(1), extendedKey(scan::DOWN));
  key(seconds(1), "E");
  run();
  EXPECT_EQ(station().menuItem, 13);
  EXPECT_TRUE(station().console.abortKeyTrapOn());
  EXPECT_TRUE(legendInverted());
  EXPECT_TRUE(keyboardBlockHighlighted());
  EXPECT_EQ(w.console.windowText(), "") << "the window is cleared again";
  EXPECT_EQ(w.console.beeps(), 1);
  EXPECT_EQ(keyed(), ".") << "keyboard mode is running again";
}

// Six idle minutes blank the screen. The E brings the display back but is not sent, and the window
// comes back empty because the duplicate check is no longer pending.
TEST_F(KeyboardModeTest, KeyEndingIdleBlankingOnlyWakesTheScreen) {
  enterWorkingCall("K2XYZ");
  key(seconds(360), "E");
  run();
  EXPECT_EQ(station().displayState, "ON");
  EXPECT_TRUE(legendInverted());
  EXPECT_TRUE(keyboardBlockHighlighted());
  EXPECT_TRUE(station().console.abortKeyTrapOn());
  EXPECT_EQ(w.console.windowText(), "");
  EXPECT_EQ(w.console.beeps(), 1) << "the duplicate check ran again";
  EXPECT_EQ(keyed(), "");
}

// Both keys add a record to temp.dat, and neither sends anything.
TEST_F(KeyboardModeTest, F12AndPlusCaptureTheContact) {
  enterWorkingCall("W9ABC");
  key(seconds(1), extendedKey(scan::F12));
  key(seconds(1), "+");
  run();
  std::string pending = w.folder.read("temp.dat");
  size_t first = pending.find("W9ABC\r\n");
  ASSERT_NE(first, std::string::npos);
  // Searching from one position past the first match finds the second record.
  EXPECT_NE(pending.find("W9ABC\r\n", first + 1), std::string::npos) << "two records expected";
  EXPECT_EQ(keyed(), "");
}

// F9 starts the receiver, E ends it and is used up by that, and only T goes out as a dash.
TEST_F(KeyboardModeTest, KeyEndingTheReceiverIsConsumed) {
  key(seconds(1), extendedKey(scan::F9));
  key(seconds(2), "E");
  key(seconds(1), "T");
  run();
  EXPECT_EQ(keyed(), "-");
  EXPECT_TRUE(station().console.abortKeyTrapOn());
}

class KeyboardModeAutoTest : public KeyboardModeTest {
 protected:
  // AUTO makes F3 count down after its message.
  KeyboardModeAutoTest() : KeyboardModeTest({"AUTO"}) {}
};

TEST_F(KeyboardModeAutoTest, KeyDuringTheCountdownEndsItAndGoesNoFurther) {
  // Short enough to be finished well before the arrow key arrives ten seconds after F3.
  station().config.customCq = "CQ E";
  key(seconds(1), extendedKey(scan::F3));
  key(seconds(10), extendedKey(scan::UP));
  key(seconds(1), "T");
  run();
  // The arrow ended the countdown: keyboard mode was not left.
  EXPECT_EQ(station().menuItem, 13);
  EXPECT_TRUE(station().console.abortKeyTrapOn());
  EXPECT_TRUE(legendInverted());
  // Exactly two transmissions: the message once, then T. A repeat after the countdown would show
  // up as a third part.
  EXPECT_EQ(keyed(), expectedKeying(station(), "CQ E") + " | -");
}

}  // namespace
}  // namespace tavrin::testing
