// The real program in a real terminal: a working call entered on the main
// menu, the over message sent with F6, and the key line read back from the
// port trace.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "support/terminal_session.h"

namespace tavrin::testing {
namespace {

constexpr int kSpeedWpm = 30;
constexpr int kKeyAddress = 888;

struct TraceWrite {
  double seconds;
  int address;
  int value;
};

std::vector<TraceWrite> keyLineWrites(const std::vector<std::string>& lines) {
  std::vector<TraceWrite> out;
  for (const std::string& line : lines) {
    std::istringstream fields(line);
    TraceWrite w{};
    if (fields >> w.seconds >> w.address >> w.value && w.address == kKeyAddress) out.push_back(w);
  }
  return out;
}

int keyDowns(const std::vector<TraceWrite>& writes) {
  int count = 0;
  int level = 0;
  for (const TraceWrite& w : writes) {
    if (w.value == 1 && level == 0) ++count;
    level = w.value;
  }
  return count;
}

// Dots and dashes from the write times, at the unit of the given speed:
// characters separated by a blank, "/" between words.
std::string decodeKeyLine(const std::vector<TraceWrite>& writes, int speedWpm) {
  const double unit = 1.2 / speedWpm;
  std::string out;
  int level = 0;
  double downAt = 0, upAt = -1;
  for (const TraceWrite& w : writes) {
    if (w.value == level) continue;
    if (w.value == 1) {
      if (upAt >= 0) {
        double gap = (w.seconds - upAt) / unit;
        if (gap >= 6.0) out += " / ";
        else if (gap >= 2.5) out += " ";
      }
      downAt = w.seconds;
    } else {
      out += (w.seconds - downAt) / unit < 2.0 ? "." : "-";
      upAt = w.seconds;
    }
    level = w.value;
  }
  return out;
}

TEST(KeyboardEndToEnd, OverMessageToTheEnteredCallIsKeyedAtTheConfiguredSpeed) {
  TerminalSession session;
  StationConfig config;
  config.myCall = "W1AW ";
  config.speedWpm = kSpeedWpm;
  config.loopsPerSecond = 1000000;  // one wait step per microsecond: no calibration
  session.folder().write("cw.dat", configFileText(config));
  session.start();
  ASSERT_TRUE(session.waitForText("Working: NONE"));

  // The Working block is selected at start: Enter opens its editor.
  session.pressKey("Enter");
  session.sendKeys("k2xyz");
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText("<F4> Call K2XYZ"));
  ASSERT_TRUE(session.waitForText("Working: K2XYZ"));

  const std::string expected = "-.- ..--- -..- -.-- --.. / -.. . / .-- .---- .- .-- / -.--.";
  int expectedElements = 0;
  for (char e : expected) expectedElements += e == '.' || e == '-';

  session.pressKey("F6");
  ASSERT_TRUE(TerminalSession::waitUntil(
      [&] {
        std::vector<TraceWrite> writes = keyLineWrites(session.traceLines());
        return keyDowns(writes) >= expectedElements && writes.back().value == 0;
      },
      std::chrono::milliseconds(30000)))
      << "the over message was not keyed";

  std::vector<TraceWrite> writes = keyLineWrites(session.traceLines());
  EXPECT_EQ(decodeKeyLine(writes, kSpeedWpm), expected);
  EXPECT_EQ(writes.back().value, 0) << "the key line is left up";
}

std::string rowOf(const std::string& screen, int row) {
  std::istringstream lines(screen);
  std::string line;
  for (int r = 1; r <= row && std::getline(lines, line); ++r) {
  }
  return line;
}

// F12 and "+" say on row 20 what they logged, for a few seconds, and the row
// then shows again what it showed; with no working call they say so.
TEST(KeyboardEndToEnd, CaptureIsToldOnRowTwenty) {
  TerminalSession session;
  StationConfig config;
  config.myCall = "W1AW ";
  config.loopsPerSecond = 1000000;
  session.folder().write("cw.dat", configFileText(config));
  session.start({.environment = {{"TAVRIN_BAND", "20M"}}});  // with a band the note counts the entries
  ASSERT_TRUE(session.waitForText("Working: NONE"));
  // Left of the Working block is the Keyboard block: keyboard mode, no call
  // yet; its window takes the place of the main menu's hint.
  const std::string hint = "Use Arrow keys";
  session.pressKey("Left");
  ASSERT_TRUE(session.waitFor([&](const std::string& s) { return s.find(hint) == std::string::npos; }));
  session.pressKey("F12");
  EXPECT_TRUE(session.waitFor([](const std::string& s) { return rowOf(s, 20) == "No working call to log"; }))
      << session.screenText();
  EXPECT_FALSE(session.folder().exists("temp.dat"));
  EXPECT_TRUE(session.waitFor([](const std::string& s) { return rowOf(s, 20).empty(); })) << session.screenText();

  session.pressKey("Right");  // back to the Working block
  session.pressKey("Enter");
  session.sendKeys("k2xyz");
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText("Working: K2XYZ"));
  session.pressKey("F12");
  EXPECT_TRUE(session.waitFor([](const std::string& s) { return rowOf(s, 20) == "LOGGED K2XYZ (1 pending)"; }))
      << session.screenText();
  session.sendKeys("+");
  EXPECT_TRUE(session.waitFor([](const std::string& s) { return rowOf(s, 20) == "LOGGED K2XYZ (2 pending)"; }))
      << session.screenText();
  EXPECT_TRUE(session.waitFor([](const std::string& s) { return rowOf(s, 20).empty(); })) << session.screenText();
  EXPECT_EQ(session.screenText().find(hint), std::string::npos) << "still in keyboard mode";
}

// A transcript path naming a FIFO no program reads: told once before the
// first screen, and the keying goes on without it.
TEST(KeyboardEndToEnd, TranscriptOnAFifoIsToldAndKeyingGoesOn) {
  TerminalSession session;
  StationConfig config;
  config.myCall = "W1AW ";
  config.loopsPerSecond = 1000000;
  session.folder().write("cw.dat", configFileText(config));
  std::filesystem::path fifo = session.folder().path() / "p";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  TerminalSession::Options options;
  options.environment.push_back({"TAVRIN_TRANSCRIPT", fifo.string()});
  session.start(options);
  // Wrapped at a word boundary: "no transcript kept" may start the next row.
  ASSERT_TRUE(session.waitForText("is a FIFO, not a file; no")) << session.screenText();
  EXPECT_NE(session.screenText().find("TAVRIN_TRANSCRIPT: " + fifo.string()), std::string::npos);
  EXPECT_NE(session.screenText().find("transcript kept"), std::string::npos);
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText("Working: NONE")) << session.screenText();
  session.pressKey("Left");  // keyboard mode
  ASSERT_TRUE(session.waitFor([](const std::string& s) { return s.find("Use Arrow keys") == std::string::npos; }));
  session.sendKeys("e");
  EXPECT_TRUE(TerminalSession::waitUntil([&] { return keyDowns(keyLineWrites(session.traceLines())) >= 1; }))
      << "nothing was keyed";
  session.sendKeys("t");
  EXPECT_TRUE(TerminalSession::waitUntil([&] { return keyDowns(keyLineWrites(session.traceLines())) >= 2; }));
}

}  // namespace
}  // namespace tavrin::testing
