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


// The same spacing from the station's tavrin.conf, with the environment
// over it; a line of the file that is no setting, or a value its setting
// refuses, is told with its number before the first screen, and the rest of
// the file still applies.
struct SettingsFileCase {
  const char* name;
  const char* file;         // tavrin.conf
  const char* environment;  // TAVRIN_SPACING, "" for unset
  std::vector<const char*> told;  // before the first screen
  int letterUnits, wordUnits;
};

class SpacingFromTheSettingsFile : public ::testing::TestWithParam<SettingsFileCase> {};

TEST_P(SpacingFromTheSettingsFile, KeysTheFileSpacingUnlessTheEnvironmentSaysOtherwise) {
  const SettingsFileCase& c = GetParam();
  TerminalSession session;
  StationConfig config;
  config.myCall = "W1AW ";
  config.speedWpm = 20;
  config.memory1 = "EE E";
  config.loopsPerSecond = 1000000;
  session.folder().write("cw.dat", configFileText(config));
  session.folder().write("tavrin.conf", c.file);
  TerminalSession::Options options;
  if (*c.environment) options.environment.push_back({"TAVRIN_SPACING", c.environment});
  session.start(options);
  if (!c.told.empty()) {
    for (const char* line : c.told) ASSERT_TRUE(session.waitForText(line)) << session.screenText();
    ASSERT_TRUE(session.waitForText("Press any key to go on...")) << session.screenText();
    EXPECT_EQ(session.screenText().find("Working:"), std::string::npos) << "the menu came before the message";
    session.pressKey("Enter");
  }
  ASSERT_TRUE(session.waitForText("Working: NONE")) << session.screenText();
  session.pressKey("Left");
  ASSERT_TRUE(session.waitFor([](const std::string& s) { return s.find("Use Arrow keys") == std::string::npos; }));
  session.pressKey("F7");
  ASSERT_TRUE(TerminalSession::waitUntil([&] { return keyEdges(session.traceLines()).size() >= 6; },
                                         std::chrono::milliseconds(20000)))
      << "memory 1 was not keyed";
  std::vector<double> edges = keyEdges(session.traceLines());
  const double unit = 1.2 / 20;
  EXPECT_EQ(std::lround((edges[2] - edges[1]) / unit), c.letterUnits) << "between the characters of a word";
  EXPECT_EQ(std::lround((edges[4] - edges[3]) / unit), c.wordUnits) << "between words";
}

INSTANTIATE_TEST_SUITE_P(
    Files, SpacingFromTheSettingsFile,
    ::testing::Values(SettingsFileCase{"WideFromTheFile", "# the station\nTAVRIN_SPACING=wide\n", "", {}, 4, 8},
                      SettingsFileCase{"EnvironmentOverTheFile", "TAVRIN_SPACING=wide\n", "standard", {}, 3, 7},
                      SettingsFileCase{"BadLinesToldTheRestApplies",
                                       "TAVRIN_SPACING=wide\n\nTAVRIN_BOGUS=1\nTAVRIN_DECODE=fast\n",
                                       "",
                                       {"tavrin.conf line 3: TAVRIN_BOGUS is not a setting",
                                        "tavrin.conf line 4: TAVRIN_DECODE=fast: not classic, adaptive or soft"},
                                       4, 8}),
    [](const ::testing::TestParamInfo<SettingsFileCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tavrin::testing
