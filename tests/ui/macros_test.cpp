/*
 * Runs the message macros against a simulated station on virtual time and checks what reaches the
 * key line. A table of calls and macros is compared with the text each should send, first by its
 * keying and then by its exact duration. Further tests cover the note on row 20 when a call is
 * missing, the window line after an empty memory, and the countdown that repeats the two CQ
 * macros. The repeat tests script their key presses at absolute moments worked out from message
 * lengths, so the start time is taken after setup and before the macro runs.
 */
#include "ui/macros.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/message_calls.h"
#include "core/station.h"
#include "cw/send/send_buffer.h"
#include "ui/keyed_text.h"

namespace tavrin::testing {
namespace {

// One row of the table: the calls set on the station, the macro to run, and the text expected from
// it. An empty expectedText means the macro must leave the key line silent.
struct MacroCase {
  const char* name;
  std::string myCall;
  std::string workingCall;
  std::function<void(Station&)> macro;
  std::string expectedText;  // what the macro hands to the send buffer
};

class MacroTextTest : public ::testing::TestWithParam<MacroCase> {};

// Every row gets the same three stored texts, so a row differs from its neighbours only in the
// calls and the macro. Timing is exact because the clock is virtual.
TEST_P(MacroTextTest, KeysItsMessageOnce) {
  const MacroCase& c = GetParam();
  WatchedStation w;
  Station& station = *w.station;
  station.config.myCall = c.myCall;
  station.workingCall = c.workingCall;
  station.config.customCq = "CQ TEST W1AW";
  station.config.memory1 = "TNX FER CALL";
  station.config.memory2 = "";
  // Drops whatever setup wrote to the port, so that the keying read back below belongs to the
  // macro alone.
  w.port->clearWrites();
  int64_t start = w.now();

  ASSERT_TRUE(w.runUntilDone(c.macro)) << "the macro waited for a key";

  std::vector<Transmission> sent = w.keying(w.now());
  // A message that keys nothing leaves no transmission to index, so this case is split off before
  // sent[0] is used.
  if (expectedKeying(station, c.expectedText).empty()) {
    EXPECT_TRUE(sent.empty());
  } else {
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].keyed, expectedKeying(station, c.expectedText));
    // The first key-down falls at the very moment the macro starts; any wait before keying fails
    // here.
    EXPECT_EQ(sent[0].firstKeyDown, start);
  }
  // The whole message, trailing word spaces included, and nothing else.
  EXPECT_EQ(w.now() - start, keyedUnits(station, c.expectedText) * static_cast<int64_t>(w.unit()));
  EXPECT_TRUE(station.sendBuffer.empty());
}

// Calls are stored with a trailing blank, which is why the expected texts can join them to the
// next word. "EMPTY " and "" both count as an own call that is not set. A working call of "QRZ "
// is what an empty entry leaves: the call message sends it as it is, while the comeback treats it
// as no call and keys nothing.
const MacroCase kMacroCases[] = {
    {"Cq3x3", "W1AW ", "", sendCq3x3, "CQ CQ CQ DE W1AW W1AW W1AW K "},
    // A message naming a call that is not set keys nothing (row 20 says why).
    {"Cq3x3EmptyCall", "EMPTY ", "", sendCq3x3, ""},
    {"Cq3x3NoCallYet", "", "", sendCq3x3, ""},
    {"CustomCq", "W1AW ", "", sendCustomCq, "CQ TEST W1AW"},
    {"CallWithWorkingCall", "W1AW ", "K2XYZ ", sendCallMessage, "K2XYZ K2XYZ DE W1AW W1AW \\AR "},
    {"CallWithoutWorkingCall", "W1AW ", "", sendCallMessage, "QRZ QRZ DE W1AW W1AW \\AR "},
    {"CallAfterEmptyEntry", "W1AW ", "QRZ ", sendCallMessage, "QRZ QRZ DE W1AW W1AW \\AR "},
    {"Qrz", "W1AW ", "K2XYZ ", sendQrzMessage, "QRZ QRZ DE W1AW W1AW \\AR "},
    {"QrzEmptyCall", "EMPTY ", "K2XYZ ", sendQrzMessage, ""},
    {"CallWithoutEitherCall", "EMPTY ", "", sendCallMessage, ""},
    {"Comeback", "W1AW ", "K2XYZ ", sendComeback, "K2XYZ DE W1AW  "},
    {"ComebackWithoutWorkingCall", "W1AW ", "", sendComeback, ""},
    {"ComebackAfterEmptyEntry", "W1AW ", "QRZ ", sendComeback, ""},
    {"Over", "W1AW ", "K2XYZ ", sendOverMessage, "K2XYZ DE W1AW \\KN "},
    {"OverWithoutWorkingCall", "W1AW ", "", sendOverMessage, ""},
    {"OverEmptyCall", "EMPTY ", "K2XYZ ", sendOverMessage, ""},
    {"Memory1", "W1AW ", "", [](Station& s) { sendMemory(s, 1); }, "TNX FER CALL"},
    {"EmptyMemory2", "W1AW ", "", [](Station& s) { sendMemory(s, 2); }, ""},
};

// Names each instance after its row, so the names in the table must be unique and contain only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Macros, MacroTextTest, ::testing::ValuesIn(kMacroCases),
                         [](const ::testing::TestParamInfo<MacroCase>& info) { return info.param.name; });

// Row 20 says which call is missing and where it is set.
TEST(MacroMissingCall, RowTwentySaysWhichCallIsMissing) {
  struct Case {
    std::string myCall, workingCall;
    std::function<void(Station&)> macro;
    const char* note;
  };
  // The third row lacks both calls and expects the note about the own call, which fixes the order
  // of the checks: own call first, working call second.
  const Case cases[] = {
      {"EMPTY ", "K2XYZ ", sendCq3x3, kNoMyCallNote},
      {"", "", sendCallMessage, kNoMyCallNote},
      {"EMPTY ", "", sendComeback, kNoMyCallNote},
      {"W1AW ", "", sendComeback, kNoWorkingCallNote},
      {"W1AW ", "QRZ ", sendOverMessage, kNoWorkingCallNote},
  };
  for (const Case& c : cases) {
    WatchedStation w;
    w.station->config.myCall = c.myCall;
    w.station->workingCall = c.workingCall;
    ASSERT_TRUE(w.runUntilDone(c.macro));
    std::string row = w.station->console.screen().rowText(20);
    // Cuts the blanks that pad the row. On a row of blanks find_last_not_of gives npos, npos + 1
    // wraps to 0, and the whole string is erased, so an absent note compares as "".
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(row, c.note) << c.myCall << "/" << c.workingCall;
  }
}

// An empty send first puts the cursor at a known row of the window. The empty memory must then
// move it exactly one row down and back to column 1, without any keying.
TEST(MacroMemory, EmptyMemoryKeysNothingAndEndsTheWindowLine) {
  WatchedStation w;
  Station& station = *w.station;
  station.config.memory1 = "";
  station.console.setTextWindow(21, 25);
  station.sendBuffer = "";
  sendBufferedText(station);
  int rowAfterEmptySend = station.console.screen().cursorRow();
  w.port->clearWrites();

  sendMemory(station, 1);

  EXPECT_EQ(station.console.screen().cursorRow(), rowAfterEmptySend + 1);
  EXPECT_EQ(station.console.screen().cursorColumn(), 1);
  EXPECT_TRUE(w.keying().empty());
}

// The automatic repeat of the two CQ macros.
class AutoRepeatTest : public ::testing::Test {
 protected:
  // The "AUTO" argument gives a station with the automatic repeat on. The short text "CQ E" keeps
  // the keyed part small beside the 30 second countdown.
  AutoRepeatTest() : w({"AUTO"}) {
    station().config.customCq = "CQ E";
    station().console.setTextWindow(21, 25);
    w.port->clearWrites();
    start = w.now();
  }
  // The keyed form of a message whose end is followed by the countdown: its
  // trailing word spaces are not seen on the key line.
  std::string keyedBeforeCountdown(const std::string& text) {
    // The loop below removes one " /" per pass, so a form ending in "-.- / /" is cut back to
    // "-.-".
    std::string keyed = expectedKeying(station(), text);
    while (keyed.size() >= 2 && keyed.compare(keyed.size() - 2, 2, " /") == 0) keyed.resize(keyed.size() - 2);
    return keyed;
  }
  Station& station() { return *w.station; }
  int64_t unitMicros() { return static_cast<int64_t>(w.unit()); }
  // When a message that began at `from` has been keyed completely.
  int64_t keyedBy(int64_t from, const std::string& text) { return from + keyedUnits(station(), text) * unitMicros(); }
  // The window contents shown from the first " 30" on, until `count` texts.
  std::vector<std::string> countdownShown(size_t count) {
    // If the countdown never appeared, find returns end() and the result is empty, so the
    // comparison in the test fails instead of reading past the history. The cut to `count` keeps a
    // second countdown out of the result.
    const std::vector<std::string>& shown = w.console.windowHistory();
    auto first = std::find(shown.begin(), shown.end(), countdownText(30));
    std::vector<std::string> out(first, shown.end());
    if (out.size() > count) out.resize(count);
    return out;
  }
  // The wording is spelled out here instead of taken from countdownText, so a change to the shown
  // text is noticed. The list has 30 entries and stops at 1.
  static std::vector<std::string> numbersFrom30To1() {
    std::vector<std::string> out;
    for (int n = 30; n >= 1; --n) out.push_back("AUTO " + std::to_string(n) + " s - any key stops");
    return out;
  }

  WatchedStation w;
  // Virtual time at which the macro will begin; the expected moments in the repeat tests are
  // counted from it.
  int64_t start = 0;
};

// No key is scripted, so a macro that went into a countdown would wait for one and fail
// runUntilDone.
TEST(AutoRepeatOff, CqMacrosSendOnceAndReturn) {
  for (auto macro : {sendCq3x3, sendCustomCq}) {
    WatchedStation w;
    ASSERT_FALSE(w.station->autoRepeat);
    w.station->config.customCq = "CQ E";
    w.port->clearWrites();
    ASSERT_TRUE(w.runUntilDone(macro));
    EXPECT_EQ(w.keying().size(), 1u);
  }
}

TEST_F(AutoRepeatTest, CountsDownFrom30AndKeysTheMessageAgain) {
  const std::string message = "CQ E";
  int64_t firstDone = keyedBy(start, message);
  int64_t secondDone = keyedBy(firstDone + seconds(30), message);
  // The key falls in the second countdown, after 5 full seconds, when the window has gone from 30
  // down to 25. Without it the macro would go on repeating.
  w.console.keyAt(secondDone + seconds(5.5), "x");

  ASSERT_TRUE(w.runUntilDone(sendCustomCq));

  std::vector<Transmission> sent = w.keying();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].keyed, expectedKeying(station(), message));
  EXPECT_EQ(sent[1].keyed, expectedKeying(station(), message));
  // The countdown starts when the message is done and runs 30 seconds.
  EXPECT_EQ(sent[1].firstKeyDown, firstDone + seconds(30));
  EXPECT_EQ(countdownShown(30), numbersFrom30To1());
  // The key ended the second countdown; being a character it waits to be
  // taken as typed.
  EXPECT_EQ(w.now(), secondDone + seconds(5.5));
  // The console queue is empty because the countdown has already taken the "x" out; it is kept in
  // typedAfterCountdown instead.
  EXPECT_EQ(station().console.readKey(), "");
  EXPECT_EQ(station().typedAfterCountdown, "x");
  EXPECT_EQ(w.console.windowText(), "AUTO 25 s - any key stops");
}

TEST_F(AutoRepeatTest, Cq3x3RepeatsUntilAKeyEndsTheCountdown) {
  const std::string message = "CQ CQ CQ DE W1AW W1AW W1AW K ";
  int64_t firstDone = keyedBy(start, message);
  // Start of the third sending: the second begins 30 seconds after the first is done, and the
  // third 30 seconds after the second is done.
  int64_t thirdStart = keyedBy(firstDone + seconds(30), message) + seconds(30);
  w.console.keyAt(keyedBy(thirdStart, message) + seconds(12), extendedKey(scan::UP));

  ASSERT_TRUE(w.runUntilDone(sendCq3x3));

  std::vector<Transmission> sent = w.keying();
  ASSERT_EQ(sent.size(), 3u);
  // The message ends in a blank and a countdown follows each sending, so the comparison uses the
  // form without trailing word spaces.
  for (const Transmission& t : sent) EXPECT_EQ(t.keyed, keyedBeforeCountdown(message));
  EXPECT_EQ(sent[2].firstKeyDown, thirdStart);
  EXPECT_EQ(station().console.readKey(), "");
}

TEST_F(AutoRepeatTest, CountdownAcrossMidnightStillReachesZero) {
  // Midnight comes 15 seconds later, inside the first countdown. A countdown reckoned from the
  // time of day would see it jump back there.
  w.clock.setUtcNow(2026, 3, 14, 23, 59, 45);
  const std::string message = "CQ E";
  int64_t firstDone = keyedBy(start, message);
  int64_t secondDone = keyedBy(firstDone + seconds(30), message);
  w.console.keyAt(secondDone + seconds(2), "x");

  ASSERT_TRUE(w.runUntilDone(sendCustomCq));

  std::vector<Transmission> sent = w.keying();
  ASSERT_EQ(sent.size(), 2u) << "the countdown stalled at midnight";
  EXPECT_EQ(sent[1].firstKeyDown, firstDone + seconds(30));
  EXPECT_EQ(countdownShown(30), numbersFrom30To1());
  EXPECT_EQ(w.devices->timeText().substr(0, 5), "00:00");
}

TEST_F(AutoRepeatTest, F1DuringTheCountdownClearsTheWindowAndTheCountdownGoesOn) {
  // With the trap on, F1 acts as the abort and not as a key that stops the countdown.
  station().console.abortKeyTrap(true);
  const std::string message = "CQ E";
  int64_t firstDone = keyedBy(start, message);
  int64_t abortAt = firstDone + seconds(5.5);
  w.console.keyAt(abortAt, extendedKey(scan::F1));
  int64_t secondDone = keyedBy(firstDone + seconds(30), message);
  w.console.keyAt(secondDone + seconds(1.5), "x");

  ASSERT_TRUE(w.runUntilDone(sendCustomCq));

  std::vector<std::string> expected = numbersFrom30To1();
  // Six texts, 30 to 25, have been shown by 5.5 seconds, so the blank goes in at index 6. It makes
  // the list 31 long, hence countdownShown(31).
  expected.insert(expected.begin() + 6, "");  // cleared between 25 and 24
  EXPECT_EQ(countdownShown(31), expected);
  // The abort put the key line up at once.
  bool keyUpAtAbort = false;
  for (const PortWriteRecord& r : w.port->writes())
    if (r.micros == abortAt && r.value == station().keyUpLevel) keyUpAtAbort = true;
  EXPECT_TRUE(keyUpAtAbort);
  std::vector<Transmission> sent = w.keying();
  ASSERT_EQ(sent.size(), 2u);
  // The abort neither restarts nor shortens the wait: the repeat still comes 30 seconds after the
  // first message.
  EXPECT_EQ(sent[1].firstKeyDown, firstDone + seconds(30));
}

// F1 arrives 1.5 units in, halfway through the 3 unit dash that opens the C. The abort ends this
// sending only; the repeat is keyed in full.
TEST_F(AutoRepeatTest, F1DuringKeyingCutsTheMessageAndTheCountdownFollows) {
  station().console.abortKeyTrap(true);
  station().config.customCq = "CQ CQ CQ TEST";
  // In the first dash of the first C: the C is finished, nothing after it.
  w.console.keyAt(start + unitMicros() * 3 / 2, extendedKey(scan::F1));
  // The cut message is over almost at once, the countdown takes 30 seconds and the full repeat
  // under 8, so 45 seconds lies in the second countdown and stops a third sending.
  w.console.keyAt(start + seconds(45), "x");

  ASSERT_TRUE(w.runUntilDone(sendCustomCq));

  std::vector<Transmission> sent = w.keying();
  ASSERT_EQ(sent.size(), 2u);
  // The first element of the C, cut short: the rest of the C stays silent.
  EXPECT_EQ(std::count_if(sent[0].keyed.begin(), sent[0].keyed.end(), [](char e) { return e == '.' || e == '-'; }),
            1)
      << sent[0].keyed;
  EXPECT_EQ(sent[1].keyed, expectedKeying(station(), "CQ CQ CQ TEST"));
  EXPECT_EQ(countdownShown(30), numbersFrom30To1());
}

}  // namespace
}  // namespace tavrin::testing
