// The real program in a real terminal: what keyboard mode shows at once, the
// speed keys and Escape as a terminal sends them, the transcript it keeps.

#include <gtest/gtest.h>

#include <string>

#include "core/config.h"
#include "support/terminal_session.h"

namespace tavrin::testing {
namespace {

// A session started into keyboard mode at 20 WPM, without calibration.
void startInKeyboardMode(TerminalSession& session, const std::string& memory1 = "") {
  StationConfig config;
  config.myCall = "W1AW ";
  config.memory1 = memory1;
  config.speedWpm = 20;
  config.loopsPerSecond = 1000000;
  session.folder().write("cw.dat", configFileText(config));
  session.start();
  ASSERT_TRUE(session.waitForText("Working: NONE")) << session.screenText();
  session.pressKey("Enter");
  session.sendKeys("k2xyz");
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText("<F4> Call K2XYZ")) << session.screenText();
}

TEST(OperatingComfortEndToEnd, ReceivePromptShowsAtOnceWithoutASignal) {
  TerminalSession session;
  startInKeyboardMode(session);
  session.pressKey("F9");
  // No receive file: nothing is ever decoded, the prompt must show by itself.
  // (The terminal drops the blank that ends the row.)
  ASSERT_TRUE(session.waitForText("RECEIVE:")) << session.screenText();
  session.sendKeys("x");
  ASSERT_TRUE(session.waitFor([](const std::string& screen) { return screen.find("RECEIVE:") == std::string::npos; }))
      << session.screenText();
}

// Without TAVRIN_RX the simulated port has nothing to receive: F9 says so on
// row 20, and how to give it a line, while the prompt waits as ever.
TEST(OperatingComfortEndToEnd, ReceiveWithoutAReceiveLineSaysHowToSetOne) {
  TerminalSession session;
  startInKeyboardMode(session);
  session.pressKey("F9");
  ASSERT_TRUE(session.waitFor([](const std::string& screen) {
    return screen.find("RECEIVE:") != std::string::npos &&
           screen.find("F9: no receive line is set - TAVRIN_RX=audio, a sound file, or TAVRIN_PORT") !=
               std::string::npos;
  })) << session.screenText();
  session.sendKeys("x");
}

TEST(OperatingComfortEndToEnd, PageKeysChangeTheSpeedShownInTheSpeedBlock) {
  TerminalSession session;
  startInKeyboardMode(session);
  ASSERT_TRUE(session.waitForText("Speed: 20 WPM")) << session.screenText();
  session.pressKey("PPage");
  session.pressKey("PPage");
  ASSERT_TRUE(session.waitForText("Speed: 24 WPM")) << session.screenText();
  session.pressKey("NPage");
  ASSERT_TRUE(session.waitForText("Speed: 22 WPM")) << session.screenText();
  // Nothing was keyed: the trace holds no key-down of the data register.
  for (const std::string& line : session.traceLines())
    EXPECT_EQ(line.find(" 888 1"), std::string::npos) << line;
}

TEST(OperatingComfortEndToEnd, EscapeAbortsALongMessage) {
  TerminalSession session;
  // About a minute of sending at 20 WPM.
  startInKeyboardMode(session, "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG THE QUICK BROWN FOX JUMPS");
  session.pressKey("F7");
  ASSERT_TRUE(session.waitForText("LAZY DOG")) << session.screenText();
  session.pressKey("Escape");
  // The waiting text is thrown away and the window cleared.
  ASSERT_TRUE(session.waitFor([](const std::string& screen) { return screen.find("LAZY DOG") == std::string::npos; }))
      << session.screenText();
}

TEST(OperatingComfortEndToEnd, KeyedTextGoesIntoTheTranscriptInTheStationFolder) {
  TerminalSession session;
  startInKeyboardMode(session);
  session.sendKeys("ee");
  const TempFolder& folder = session.folder();
  ASSERT_TRUE(TerminalSession::waitUntil([&] {
    return folder.exists("transcript.txt") && folder.read("transcript.txt").find(" TX EE") != std::string::npos;
  })) << (folder.exists("transcript.txt") ? folder.read("transcript.txt") : "no transcript.txt");
}

}  // namespace
}  // namespace tavrin::testing
