// The real program in a real terminal: a keyed timing file replayed on the
// receive line (TAVRIN_RX), F9 in keyboard mode, and the decoded text in the
// operating window until a key ends reception.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/config.h"
#include "cw/generate/signal_generator.h"
#include "support/terminal_session.h"

namespace tavrin::testing {
namespace {

TEST(ReceiveEndToEnd, ReplayedSignalIsDecodedInTheOperatingWindow) {
  TerminalSession session;
  StationConfig config;
  config.myCall = "W1AW ";
  config.speedWpm = 15;
  config.loopsPerSecond = 1000000;  // one wait step per microsecond: no calibration
  session.folder().write("cw.dat", configFileText(config));

  KeyedStreamOptions signal;
  signal.text = "CQ DE K2XYZ";
  signal.startWpm = signal.endWpm = 15;
  signal.jitter = 0;
  signal.seed = 3;
  session.folder().write("rx.txt", receiveFileText(generateKeyedStream(signal)));

  TerminalSession::Options options;
  options.environment.push_back({"TAVRIN_RX", (session.folder().path() / "rx.txt").string()});
  session.start(options);
  ASSERT_TRUE(session.waitForText("Working: NONE"));

  // A working call leads into keyboard mode.
  session.pressKey("Enter");
  session.sendKeys("k2xyz");
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText("<F4> Call K2XYZ"));

  session.pressKey("F9");
  ASSERT_TRUE(session.waitForText("RECEIVE: CQ DE K2XYZ", std::chrono::milliseconds(30000)))
      << session.screenText();

  // Any key ends reception and clears the window.
  session.sendKeys("x");
  ASSERT_TRUE(session.waitFor([](const std::string& screen) { return screen.find("RECEIVE:") == std::string::npos; }))
      << session.screenText();
  EXPECT_TRUE(session.waitForText("<F4> Call K2XYZ"));
}

// Farnsworth spacing (characters at 30 WPM, gaps stretched to 20 WPM) with
// TAVRIN_DECODE=adaptive: the words come out whole, one blank between them.
TEST(ReceiveEndToEnd, AdaptiveDecodingCopiesFarnsworthSpacing) {
  TerminalSession session;
  StationConfig config;
  config.myCall = "W1AW ";
  config.speedWpm = 30;
  config.loopsPerSecond = 1000000;
  session.folder().write("cw.dat", configFileText(config));

  KeyedStreamOptions signal;
  signal.text = "DE K2XYZ K";
  signal.startWpm = signal.endWpm = 30;
  signal.overallWpm = 20;
  signal.leadInSeconds = 0.2;
  session.folder().write("rx.txt", receiveFileText(generateKeyedStream(signal)));

  TerminalSession::Options options;
  options.environment.push_back({"TAVRIN_RX", (session.folder().path() / "rx.txt").string()});
  options.environment.push_back({"TAVRIN_DECODE", "adaptive"});
  session.start(options);
  ASSERT_TRUE(session.waitForText("Working: NONE"));
  session.pressKey("Enter");
  session.sendKeys("k2xyz");
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText("<F4> Call K2XYZ"));

  session.pressKey("F9");
  ASSERT_TRUE(session.waitForText("RECEIVE: DE K2XYZ K", std::chrono::milliseconds(30000))) << session.screenText();
  session.sendKeys("x");
  EXPECT_TRUE(session.waitFor([](const std::string& screen) { return screen.find("RECEIVE:") == std::string::npos; }))
      << session.screenText();
}

// An unknown decoding is told before the first screen, and the program goes on.
TEST(ReceiveEndToEnd, UnknownDecodingIsToldAndClassicIsUsed) {
  TerminalSession session;
  StationConfig config;
  config.loopsPerSecond = 1000000;
  session.folder().write("cw.dat", configFileText(config));
  TerminalSession::Options options;
  options.environment.push_back({"TAVRIN_DECODE", "fast"});
  session.start(options);
  ASSERT_TRUE(session.waitForText("TAVRIN_DECODE=fast: not classic, adaptive or soft; the default is used."))
      << session.screenText();
  session.sendKeys(" ");
  EXPECT_TRUE(session.waitForText("Working: NONE")) << session.screenText();
}

}  // namespace
}  // namespace tavrin::testing
