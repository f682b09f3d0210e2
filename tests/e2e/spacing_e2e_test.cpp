// The real program in a real terminal: the key-up time between characters
// and between words, read back from the port trace at 5, 20 and 60 WPM with
// the standard spacing (3 and 7 units) and with TAVRIN_SPACING=wide (4 and 8).

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "support/terminal_session.h"

namespace tavrin::testing {
namespace {

constexpr int kKeyAddress = 888;

// The times of the key line's edges, in seconds: down, up, down, up...
std::vector<double> keyEdges(const std::vector<std::string>& lines) {
  std::vector<double> edges;
  int level = 0;
  for (const std::string& line : lines) {
    std::istringstream fields(line);
    double seconds = 0;
    int address = 0, value = 0;
    if (!(fields >> seconds >> address >> value) || address != kKeyAddress || value == level) continue;
    edges.push_back(seconds);
    level = value;
  }
  return edges;
}

struct SpacingCase {
  const char* name;
  int wpm;
  const char* setting;  // TAVRIN_SPACING, "" for unset
  int letterUnits, wordUnits;
};

class SpacingEndToEnd : public ::testing::TestWithParam<SpacingCase> {};

// Memory 1 holds "EE E": a dot, the gap between two characters, a dot, the
// gap between two words, a dot.  Each interval is read in units of the speed
// shown (1.2 / WPM seconds) and taken to the nearest whole unit.
TEST_P(SpacingEndToEnd, GapsInUnitsOfTheSpeedShown) {
  const SpacingCase& c = GetParam();
  TerminalSession session;
  StationConfig config;
  config.myCall = "W1AW ";
  config.speedWpm = static_cast<float>(c.wpm);
  config.memory1 = "EE E";
  config.loopsPerSecond = 1000000;  // one wait step per microsecond: no calibration
  session.folder().write("cw.dat", configFileText(config));
  TerminalSession::Options options;
  if (*c.setting) options.environment.push_back({"TAVRIN_SPACING", c.setting});
  session.start(options);
  ASSERT_TRUE(session.waitForText("Working: NONE")) << session.screenText();
  session.pressKey("Left");  // the Keyboard block: keyboard mode
  ASSERT_TRUE(session.waitFor([](const std::string& s) { return s.find("Use Arrow keys") == std::string::npos; }));
  session.pressKey("F7");
  ASSERT_TRUE(TerminalSession::waitUntil([&] { return keyEdges(session.traceLines()).size() >= 6; },
                                         std::chrono::milliseconds(20000)))
      << "memory 1 was not keyed";

  std::vector<double> edges = keyEdges(session.traceLines());
  const double unit = 1.2 / c.wpm;
  auto units = [&](int from, int to) { return std::lround((edges[to] - edges[from]) / unit); };
  EXPECT_EQ(units(0, 1), 1) << "a dot";
  EXPECT_EQ(units(1, 2), c.letterUnits) << "between the characters of a word";
  EXPECT_EQ(units(2, 3), 1) << "a dot";
  EXPECT_EQ(units(3, 4), c.wordUnits) << "between words";
  EXPECT_EQ(units(4, 5), 1) << "a dot";
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, SpacingEndToEnd,
    ::testing::Values(SpacingCase{"Standard5", 5, "", 3, 7}, SpacingCase{"Standard20", 20, "", 3, 7},
                      SpacingCase{"Standard60", 60, "standard", 3, 7}, SpacingCase{"Wide5", 5, "wide", 4, 8},
                      SpacingCase{"Wide20", 20, "wide", 4, 8}, SpacingCase{"Wide60", 60, "wide", 4, 8}),
    [](const ::testing::TestParamInfo<SpacingCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tavrin::testing
