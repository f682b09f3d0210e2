// Every kind of key in keyboard mode, pressed while it waits and while it is
// sending: what goes on the air, what is captured for the log and what the
// transcript holds.  While sending only text joins the buffer; the prosign
// keys are their prosigns either way; F12 and + capture either way.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/screen_flow.h"
#include "core/station.h"
#include "log/log_file.h"
#include "ui/keyed_text.h"

namespace tavrin::testing {
namespace {

struct KeyKindCase {
  const char* name;
  std::string key;  // as readKey gives it
  // While waiting: the key alone.
  const char* keyedWaiting;
  const char* transcriptWaiting;
  // While sending: "e" first, the key 10 ms later (during the E's mark).
  const char* keyedSending;
  const char* transcriptSending;
  int captured;              // entries in temp.dat afterwards, either way
  bool leavesWhenWaiting;    // an arrow leaves keyboard mode when nothing is sent
  bool opensTheBandMap = false;  // F10 when nothing is sent: the map reads the keys itself
};

enum class When { WAITING, SENDING };

class KeyKindTest : public ::testing::TestWithParam<std::tuple<KeyKindCase, When>> {
 protected:
  KeyKindTest() {
    station().menuItem = 13;
    station().workingCall = "K2XYZ ";
    station().config.memory1 = "M ";
    w.clock.setUtcNow(2026, 12, 24, 18, 3, 10);
    station().transcript.setPath(w.folder.path() / "transcript.txt");
  }
  Station& station() { return *w.station; }
  void run() {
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
  // The transcript's lines without their times, joined by "|".
  std::string transcript() {
    std::istringstream in(w.folder.read("transcript.txt"));
    std::string all;
    for (std::string line; std::getline(in, line);) all += (all.empty() ? "" : "|") + line.substr(20);
    return all;
  }

  WatchedStation w;
};

TEST_P(KeyKindTest, KeysOnlyTextCapturesWithF12AndPlus) {
  const auto& [c, when] = GetParam();
  if (when == When::SENDING) {
    w.console.keyAfter(seconds(1), "e");
    w.console.keyAfter(millis(10), c.key);
  } else {
    w.console.keyAfter(seconds(1), c.key);
  }
  run();
  station().transcript.close();
  bool sending = when == When::SENDING;
  EXPECT_EQ(keyed(), sending ? c.keyedSending : c.keyedWaiting);
  EXPECT_EQ(transcript(), sending ? c.transcriptSending : c.transcriptWaiting);
  EXPECT_EQ(readAllRecords(w.folder.path() / "temp.dat").size(), static_cast<size_t>(c.captured));
  if (c.opensTheBandMap && !sending) {
    EXPECT_NE(w.console.screen().rowText(2).find("BAND MAP"), std::string::npos);
    EXPECT_FALSE(station().console.abortKeyTrapOn()) << "Escape closes the map rather than aborting";
  } else {
    EXPECT_EQ(station().console.abortKeyTrapOn(), sending || !c.leavesWhenWaiting) << "keyboard mode left or not";
  }
}

const KeyKindCase kKeyKinds[] = {
    {"Letter", "a", ".-", "TX A", ". .-", "TX EA", 0, false},
    {"Digit", "5", ".....", "TX 5", ". .....", "TX E5", 0, false},
    {"Bar", "|", ".-.-", "TX \\AA", ". .-.-", "TX E\\AA", 0, false},
    {"Bracket", "[", "-.--.", "TX \\KN", ". -.--.", "TX E\\KN", 0, false},
    {"Brace", "}", ".-...", "TX \\AS", ". .-...", "TX E\\AS", 0, false},
    {"Plus", "+", "", "", ".", "TX E", 1, false},
    {"F12", extendedKey(scan::F12), "", "", ".", "TX E", 1, false},
    {"Up", extendedKey(scan::UP), "", "", ".", "TX E", 0, true},
    {"Left", extendedKey(scan::LEFT), "", "", ".", "TX E", 0, true},
    {"Home", extendedKey(scan::HOME), "", "", ".", "TX E", 0, false},
    {"End", extendedKey(scan::END), "", "", ".", "TX E", 0, false},
    {"Insert", extendedKey(scan::INS), "", "", ".", "TX E", 0, false},
    {"Delete", extendedKey(scan::DEL), "", "", ".", "TX E", 0, false},
    {"F10", extendedKey(scan::F10), "", "", ".", "TX E", 0, false, true},
    {"F11", extendedKey(scan::F11), "", "", ".", "TX E", 0, false},
    {"PgUp", extendedKey(scan::PGUP), "", "", ".", "TX E", 0, false},
    // F7: memory 1 while waiting, the break prosign while sending.
    {"F7", extendedKey(scan::F7), "--", "TX M", ". -...-.-", "TX E\\BK", 0, false},
    {"Enter", "\r", "", "", ".", "TX E", 0, false},
    {"Backspace", "\b", "", "", ".", "TX E", 0, false},
};

INSTANTIATE_TEST_SUITE_P(
    KeyboardMode, KeyKindTest,
    ::testing::Combine(::testing::ValuesIn(kKeyKinds), ::testing::Values(When::WAITING, When::SENDING)),
    [](const ::testing::TestParamInfo<std::tuple<KeyKindCase, When>>& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == When::WAITING ? "Waiting" : "Sending");
    });

}  // namespace
}  // namespace tavrin::testing
