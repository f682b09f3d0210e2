/*
 * Runs the call, speed, tone and sidetone editors against a simulated station and checks what they
 * leave in the station, on the screen and in the beep count. An editor reads keys until Enter, so
 * a test scripts its keys first and calls the editor afterwards; a script that runs out makes the
 * call throw SimulationEnded. The editors write into the main menu already on the screen and hand
 * back the next screen, so tests that check the redrawn menu call showMainMenu again.
 */
#include "ui/field_editors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/station.h"
#include "cw/send/keying.h"
#include "support/sim_station.h"
#include "ui/main_menu.h"

namespace tavrin {
namespace {

using testing::millis;
using testing::seconds;
using testing::SimStation;

const std::string kEnter = "\r";
const std::string kBack = "\b";

// SetUp draws the main menu because the editors change only their own field and rely on the rest
// being there.
class FieldEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.startUp();
    showMainMenu(s.station);
  }
  // Each key comes 100 ms after the one scripted before it, so keys pressed after a late keyAt
  // follow that late key.
  void press(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) s.console().keyAfter(millis(100), key);
  }
  SimStation s;
};

// Chooses both the editor to call and the station member in which its result is looked up.
enum class Field { MYCALL, WORKING };

struct EditCase {
  const char* what;
  Field field;
  std::vector<std::string> keys;
  // With the trailing blank that the editors add to a call.
  std::string stored;
  int beeps;
};

// Ten characters are the limit: A to J are stored, but K as the 11th empties the field and is
// itself dropped, so X and Y typed next give "XY ". Each backspace beeps, whether or not it finds
// a character to remove. An empty field is stored as "EMPTY " or "QRZ ", depending on the editor.
TEST_F(FieldEditorTest, CallsignEditorTable) {
  const std::string up = extendedKey(scan::UP);
  const EditCase cases[] = {
      {"enter at once", Field::MYCALL, {kEnter}, "EMPTY ", 0},
      {"enter at once", Field::WORKING, {kEnter}, "QRZ ", 0},
      {"lower case", Field::MYCALL, {"w", "1", "a", "w", "/", "p", kEnter}, "W1AW/P ", 0},
      {"11th character empties", Field::MYCALL,
       {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", kEnter}, "EMPTY ", 0},
      {"typing starts again", Field::WORKING,
       {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "X", "Y", kEnter}, "XY ", 0},
      {"ten characters fit", Field::MYCALL,
       {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", kEnter}, "ABCDEFGHIJ ", 0},
      {"backspace on empty", Field::MYCALL, {kBack, kEnter}, "EMPTY ", 1},
      {"backspace on empty", Field::WORKING, {kBack, kBack, kEnter}, "QRZ ", 2},
      {"backspace removes", Field::MYCALL, {"W", "1", "A", "X", kBack, "W", kEnter}, "W1AW ", 1},
      {"plus is F12", Field::MYCALL, {"W", "+", "1", kEnter}, "W1 ", 0},
      {"named keys", Field::WORKING, {"K", up, extendedKey(scan::F2), "1", kEnter}, "K1 ", 0},
      {"control characters", Field::MYCALL, {"G", "\x1b", "\t", "4", kEnter}, "G4 ", 0},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new station for each case keeps beeps and calls from carrying over to the next one.
    SimStation fresh;
    fresh.startUp();
    showMainMenu(fresh.station);
    for (const std::string& key : c.keys) fresh.console().keyAfter(millis(100), key);
    Screen next = c.field == Field::MYCALL ? editMyCall(fresh.station) : editWorkingCall(fresh.station);
    EXPECT_EQ(screenName(next), screenName(Screen::MAIN_MENU));
    EXPECT_EQ(c.field == Field::MYCALL ? fresh.station.config.myCall : fresh.station.workingCall, c.stored);
    EXPECT_EQ(fresh.console().beeps(), c.beeps);
  }
}

TEST_F(FieldEditorTest, FieldShowsTheTextAsItIsTyped) {
  s.station.config.myCall = "OLDCALL ";
  showMainMenu(s.station);
  press({"n", "9"});
  // There is no Enter in the script, so the exception stops the editor in mid-entry and the field
  // can be looked at half typed.
  EXPECT_THROW(editMyCall(s.station), SimulationEnded);
  // Index 13 is column 14. The nine blanks after N9 show that the longer old call has been wiped
  // from the field.
  EXPECT_EQ(s.screen().rowText(4).substr(13, 11), "N9         ");
  EXPECT_EQ(s.station.config.myCall, "OLDCALL ");  // stored only on Enter
}

TEST_F(FieldEditorTest, WorkingCallTakesTheContactTimeFromTheUtcClock) {
  s.sim.clock.setUtcNow(2026, 11, 5, 23, 58, 0);
  s.station.dupeCheckPending = false;
  // Starts on another block, so that the 13 expected below must come from the editor.
  s.station.menuItem = 14;
  press({"k", "1", "a", "b", "c", kEnter});
  EXPECT_EQ(screenName(editWorkingCall(s.station)), screenName(Screen::MAIN_MENU));
  EXPECT_EQ(s.station.workingCall, "K1ABC ");
  // The call to check carries no trailing blank, unlike workingCall.
  EXPECT_EQ(s.station.dupeCheckCall, "K1ABC");
  EXPECT_TRUE(s.station.dupeCheckPending);
  EXPECT_EQ(s.station.qsoTime, "23:58");
  EXPECT_EQ(s.station.qsoDate, "11-05-26");
  EXPECT_EQ(s.station.menuItem, 13);
  // With item 13 selected the menu does not wait for a key but goes straight on to keyboard mode.
  EXPECT_EQ(screenName(showMainMenu(s.station)), screenName(Screen::KEYBOARD_MODE));
}

// Enter on an empty field replaces the working call only. The time, date and duplicate check of
// the last contact stay, though the highlight still moves to item 13.
TEST_F(FieldEditorTest, EmptyWorkingCallKeepsTheContactData) {
  s.station.dupeCheckCall = "W9XYZ";
  s.station.dupeCheckPending = false;
  s.station.qsoTime = "10:00";
  s.station.qsoDate = "01-02-26";
  press({kEnter});
  editWorkingCall(s.station);
  EXPECT_EQ(s.station.workingCall, "QRZ ");
  EXPECT_EQ(s.station.dupeCheckCall, "W9XYZ");
  EXPECT_FALSE(s.station.dupeCheckPending);
  EXPECT_EQ(s.station.qsoTime, "10:00");
  EXPECT_EQ(s.station.qsoDate, "01-02-26");
  EXPECT_EQ(s.station.menuItem, 13);
  showMainMenu(s.station);
  // The menu shows the working call in two places, and both must follow the change.
  EXPECT_EQ(s.screen().rowText(12).substr(40, 4), "QRZ ");
  EXPECT_EQ(s.screen().rowText(16).substr(13, 4), "QRZ ");
}

TEST_F(FieldEditorTest, KeyEndingABlankingIsTakenAsTyped) {
  // After 351 idle seconds the screen is blank. The key that ends the blanking is not upper-cased,
  // hence the small k in the stored call.
  s.console().keyAt(s.now() + seconds(351), "k");
  press({"1", kEnter});
  editMyCall(s.station);
  EXPECT_EQ(s.station.config.myCall, "k1 ");
  EXPECT_EQ(s.station.displayState, "OFF");
  // Only the field was written on the blanked screen.
  EXPECT_EQ(s.screen().rowText(4).substr(13, 3), "k1 ");
  EXPECT_EQ(s.screen().rowText(12), std::string(80, ' '));
}

// An Enter that ends the blanking neither finishes the entry nor adds a character; the editor goes
// on reading W and 2.
TEST_F(FieldEditorTest, RawEnterEndingABlankingIsNoPartOfTheCall) {
  s.console().keyAt(s.now() + seconds(351), kEnter);
  press({"W", "2", kEnter});
  editWorkingCall(s.station);
  EXPECT_EQ(s.station.workingCall, "W2 ");
  EXPECT_EQ(s.station.dupeCheckCall, "W2");
}

struct SetterCase {
  double typed;
  float stored;
};

// Speeds are held to 5 to 60 and rounded to whole numbers with halves going up: 12.5 gives 13,
// where rounding to even would give 12. The value 1e30 is beyond the integer types, so the limit
// has to hold for it too.
TEST_F(FieldEditorTest, SpeedIsClampedAndRounded) {
  for (const SetterCase& c : {SetterCase{4.4, 5}, {12.49, 12}, {12.5, 13}, {75, 60}, {5, 5}, {60, 60},
                              {-3, 5}, {59.5, 60}, {1e30, 60}}) {
    setSpeed(s.station, c.typed);
    EXPECT_EQ(s.station.config.speedWpm, c.stored) << c.typed;
  }
}

// The same rule with limits of 400 and 1200: 750.5 becomes 751, while 750.49 becomes 750.
TEST_F(FieldEditorTest, FrequencyIsClampedAndRounded) {
  for (const SetterCase& c : {SetterCase{399, 400}, {750.5, 751}, {5000, 1200}, {750.49, 750},
                              {400, 400}, {1200, 1200}, {0, 400}}) {
    setToneFrequency(s.station, c.typed);
    EXPECT_EQ(s.station.config.toneHz, c.stored) << c.typed;
  }
}

TEST_F(FieldEditorTest, SpeedChangeRecomputesTheTimingFrequencyChangeDoesNot) {
  s.station.config.loopsPerSecond = 250000;
  // Negative marks stand out from computed timing, so an untouched field can be told from a
  // recomputed one.
  const ElementTiming marker{-1, -2, -3, -4};
  s.station.timing = marker;
  setSpeed(s.station, 22);

  SimStation reference;
  // Copied after setSpeed, so the reference computes its timing from the new speed.
  reference.station.config = s.station.config;
  reference.station.timing = marker;
  computeTiming(reference.station);
  EXPECT_EQ(s.station.timing.dotLoops, reference.station.timing.dotLoops);
  EXPECT_EQ(s.station.timing.markDash, reference.station.timing.markDash);

  s.station.timing = marker;
  setToneFrequency(s.station, 650);
  EXPECT_EQ(s.station.timing.dotLoops, -1);
  EXPECT_EQ(s.station.timing.markDash, -4);
}

TEST_F(FieldEditorTest, SpeedIsTypedInPlace) {
  s.station.config.speedWpm = 14;
  showMainMenu(s.station);
  s.console().typeAfter(millis(100), "75\r");
  EXPECT_EQ(screenName(enterSpeed(s.station)), screenName(Screen::MAIN_MENU));
  EXPECT_EQ(s.station.config.speedWpm, 60);
  // The typed 75 stays on the screen although 60 was stored; the clamped value appears when the
  // menu is drawn again.
  EXPECT_EQ(s.screen().rowText(12).substr(68, 12), "? 75        ");
  showMainMenu(s.station);
  EXPECT_EQ(s.screen().rowText(12).substr(68, 7), " 60 WPM");
}

TEST_F(FieldEditorTest, FrequencyTypedInPlaceAsksAgainForANonNumber) {
  // The first line is no number, so the prompt comes back and the second line is taken, rounded up
  // to 751.
  s.console().typeAfter(millis(100), "abc\r750.5\r");
  EXPECT_EQ(screenName(enterToneFrequency(s.station)), screenName(Screen::MAIN_MENU));
  EXPECT_EQ(s.station.config.toneHz, 751);
  EXPECT_EQ(s.screen().rowText(6).substr(68, 5), "? abc");
  EXPECT_EQ(s.screen().rowText(7).substr(0, 15), "Redo from start");
}

TEST_F(FieldEditorTest, SidetoneToggles) {
  s.station.config.sidetoneOn = 0;
  EXPECT_EQ(screenName(toggleSidetone(s.station)), screenName(Screen::MAIN_MENU));
  EXPECT_EQ(s.station.config.sidetoneOn, 1);
  toggleSidetone(s.station);
  EXPECT_EQ(s.station.config.sidetoneOn, 0);
  // A nonzero value counts as on, so 7 toggles to 0.
  s.station.config.sidetoneOn = 7;  // a hand-edited file
  toggleSidetone(s.station);
  EXPECT_EQ(s.station.config.sidetoneOn, 0);
}

}  // namespace
}  // namespace tavrin
