// The real program in a real terminal, as an operator uses it on the air:
// keys while the terminal is too small, messages that name a call not set,
// and the port trace read back to see what went on the air.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/message_calls.h"
#include "support/terminal_session.h"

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

}  // namespace
}  // namespace tavrin::testing
