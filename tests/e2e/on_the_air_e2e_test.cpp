// The real program in a real terminal, as an operator uses it on the air:
// keys while the terminal is too small, messages that name a call not set,
// and the port trace read back to see what went on the air.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <chrono>

#include "core/config.h"
#include "core/message_calls.h"
#include "cw/generate/signal_generator.h"
#include "support/terminal_session.h"
#include "ui/call_from_copy.h"
#include "ui/held_reply.h"

namespace tavrin::testing {
namespace {

constexpr int kKeyAddress = 888;
constexpr int kSpeedWpm = 30;
const char* const kMenuHint = "Use Arrow keys to position highlighted block";

std::string rowOf(const std::string& screen, int row) {
  std::istringstream lines(screen);
  std::string line;
  for (int i = 1; std::getline(lines, line); ++i)
    if (i == row) return line.substr(0, line.find_last_not_of(' ') + 1);
  return "";
}

// Key-downs in the trace (a write of 1 to the key line after a 0).
int keyDowns(const std::vector<std::string>& trace) {
  int count = 0, level = 0;
  for (const std::string& line : trace) {
    std::istringstream fields(line);
    double seconds;
    int address, value;
    if (!(fields >> seconds >> address >> value) || address != kKeyAddress) continue;
    if (value == 1 && level == 0) ++count;
    level = value;
  }
  return count;
}

int keyLineLevel(const std::vector<std::string>& trace) {
  int level = -1;
  for (const std::string& line : trace) {
    std::istringstream fields(line);
    double seconds;
    int address, value;
    if (fields >> seconds >> address >> value && address == kKeyAddress) level = value;
  }
  return level;
}

struct OnTheAir : ::testing::Test {
  void startWith(const std::string& myCall, TerminalSession::Options options = {}) {
    StationConfig config;
    config.myCall = myCall;
    config.speedWpm = kSpeedWpm;
    config.customCq = "CQ TEST DE W1AW K";
    config.loopsPerSecond = 1000000;  // one wait step per microsecond: no calibration
    session.folder().write("cw.dat", configFileText(config));
    session.start(options);
    ASSERT_TRUE(session.waitForText("Working: NONE")) << session.screenText();
  }
  // Left of the Working block is the Keyboard block.
  void intoKeyboardMode() {
    session.pressKey("Left");
    ASSERT_TRUE(session.waitFor([](const std::string& s) { return s.find(kMenuHint) == std::string::npos; }))
        << session.screenText();
  }
  TerminalSession session;
};

// While the terminal cannot show the screen, F3 and typed letters key
// nothing, and are not kept for later; once it is large again keys key.
TEST_F(OnTheAir, KeysWhileTheTerminalIsTooSmallKeyNothing) {
  startWith("W1AW ");
  intoKeyboardMode();
  session.resize(60, 20);
  ASSERT_TRUE(session.waitForText("keys send nothing")) << session.screenText();
  session.pressKey("F3");
  session.sendKeys("eee");
  session.resize(80, 25);
  ASSERT_TRUE(session.waitForText("<F4> Call")) << session.screenText();
  session.sendKeys("t");
  ASSERT_TRUE(TerminalSession::waitUntil([&] {
    std::vector<std::string> trace = session.traceLines();
    return keyDowns(trace) >= 1 && keyLineLevel(trace) == 0;
  })) << "the T typed afterwards was not keyed";
  // Only the T: nothing of what was typed while the terminal was small.
  ASSERT_TRUE(session.waitFor([](const std::string& s) { return rowOf(s, 21).empty(); })) << session.screenText();
  EXPECT_EQ(keyDowns(session.traceLines()), 1);
}

// A message naming a call that is not set keys nothing, and row 20 says
// which call is missing.
TEST_F(OnTheAir, AMessageNamingAnEmptyCallKeysNothing) {
  struct Case {
    const char* myCall;
    const char* key;
    const char* note;
  };
  const Case cases[] = {
      {"", "F2", kNoMyCallNote},             // a fresh station: no call of the operator's own
      {"EMPTY ", "F4", kNoMyCallNote},       // Mycall left empty; F4 falls back to QRZ, which names it
      {"W1AW ", "F5", kNoWorkingCallNote},  // no working call yet
  };
  for (const Case& c : cases) {
    TerminalSession one;
    StationConfig config;
    config.myCall = c.myCall;
    config.loopsPerSecond = 1000000;
    one.folder().write("cw.dat", configFileText(config));
    one.start();
    ASSERT_TRUE(one.waitForText("Working: NONE")) << one.screenText();
    one.pressKey("Left");
    ASSERT_TRUE(one.waitFor([](const std::string& s) { return s.find(kMenuHint) == std::string::npos; }));
    one.pressKey(c.key);
    EXPECT_TRUE(one.waitFor([&](const std::string& s) { return rowOf(s, 20) == c.note; }))
        << c.key << "\n" << one.screenText();
    EXPECT_EQ(keyDowns(one.traceLines()), 0) << c.key;
  }
}

// What is typed while a long character is keyed shows in the window at once,
// not after the character: at 5 WPM a 0 takes nearly five seconds.
TEST_F(OnTheAir, TypeAheadShowsAtOnce) {
  StationConfig config;
  config.myCall = "W1AW ";
  config.speedWpm = 5;
  config.loopsPerSecond = 1000000;
  session.folder().write("cw.dat", configFileText(config));
  session.start();
  ASSERT_TRUE(session.waitForText("Working: NONE")) << session.screenText();
  intoKeyboardMode();
  session.sendKeys("0");
  ASSERT_TRUE(TerminalSession::waitUntil([&] { return keyDowns(session.traceLines()) >= 1; }));
  session.sendKeys("0000");
  EXPECT_TRUE(session.waitFor([](const std::string& s) { return rowOf(s, 21) == "00000"; },
                              std::chrono::milliseconds(1500)))
      << session.screenText();
  session.pressKey("F1");
}

// Insert takes the call the other station signed with from what was
// received; pressed again, the call before it.
TEST_F(OnTheAir, InsertTakesTheCallFromTheCopy) {
  KeyedStreamOptions signal;
  signal.text = "N3ZZ DE K2XYZ K";
  signal.startWpm = signal.endWpm = 25;
  signal.jitter = 0;
  signal.seed = 3;
  session.folder().write("rx.txt", receiveFileText(generateKeyedStream(signal)));
  TerminalSession::Options options;
  options.environment.push_back({"TAVRIN_RX", (session.folder().path() / "rx.txt").string()});
  startWith("W1AW ", options);
  intoKeyboardMode();
  session.pressKey("IC");
  EXPECT_TRUE(session.waitFor([](const std::string& s) { return rowOf(s, 20) == kNoCallInCopyNote; }))
      << session.screenText();
  session.pressKey("F9");
  ASSERT_TRUE(session.waitForText("RECEIVE: N3ZZ DE K2XYZ K", std::chrono::milliseconds(30000))) << session.screenText();
  session.sendKeys("x");  // reception ends; row 20 keeps the copy
  ASSERT_TRUE(session.waitFor([](const std::string& s) { return rowOf(s, 20) == "N3ZZ DE K2XYZ K"; }))
      << session.screenText();
  session.pressKey("IC");
  EXPECT_TRUE(session.waitFor([](const std::string& s) {
    return s.find("Working: K2XYZ") != std::string::npos && s.find("<F4> Call K2XYZ") != std::string::npos &&
           rowOf(s, 20).rfind("WORKING K2XYZ - from the copy", 0) == 0;
  })) << session.screenText();
  session.pressKey("IC");
  EXPECT_TRUE(session.waitFor([](const std::string& s) {
    return s.find("Working: N3ZZ ") != std::string::npos && s.find("<F4> Call N3ZZ ") != std::string::npos;
  })) << session.screenText();
  EXPECT_EQ(keyDowns(session.traceLines()), 0);
}

// Tab holds a reply: typed text waits in the window, marked as held, and
// nothing is keyed until Tab (or Enter) sends it; Escape drops it.
TEST_F(OnTheAir, TabHoldsAReplyUntilItIsSent) {
  startWith("W1AW ");
  intoKeyboardMode();
  session.pressKey("Tab");
  session.sendKeys("tu");
  session.pressKey("F7");  // memory 1 is empty: adds nothing
  ASSERT_TRUE(session.waitFor([](const std::string& s) { return rowOf(s, 21) == kHeldHeading && rowOf(s, 22) == "TU"; }))
      << session.screenText();
  EXPECT_EQ(keyDowns(session.traceLines()), 0) << "keyed while held";
  session.pressKey("Tab");
  ASSERT_TRUE(TerminalSession::waitUntil([&] {
    std::vector<std::string> trace = session.traceLines();
    return keyDowns(trace) == 4 && keyLineLevel(trace) == 0;  // T and U: one and three elements
  })) << session.screenText();

  session.pressKey("Tab");
  session.sendKeys("eee");
  ASSERT_TRUE(session.waitFor([](const std::string& s) { return rowOf(s, 22) == "EEE"; })) << session.screenText();
  session.pressKey("Escape");
  ASSERT_TRUE(session.waitFor([](const std::string& s) { return rowOf(s, 21).empty(); })) << session.screenText();
  session.sendKeys("t");  // keyed at once again: the hold ended with the drop
  ASSERT_TRUE(TerminalSession::waitUntil([&] { return keyDowns(session.traceLines()) == 5; })) << session.screenText();
}

}  // namespace
}  // namespace tavrin::testing
