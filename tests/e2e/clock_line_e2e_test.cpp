// The real program in a real terminal: the clock line on row 1 of the main
// screen is whole again the moment the main screen comes back from each of
// the screens reached from it.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/config.h"
#include "support/terminal_session.h"

namespace tavrin::testing {
namespace {

const char* const kMenuHint = "Use Arrow keys to position highlighted block";

std::string firstRow(const std::string& screen) { return screen.substr(0, screen.find('\n')); }

// The date in columns 1 to 10 and the time in columns 70 to 78.
bool clockLineWhole(const std::string& screen) {
  static const std::regex clock("^\\d\\d-\\d\\d-\\d{4}.{59}\\d\\d:\\d\\d UTC$");
  return std::regex_match(firstRow(screen), clock);
}

struct SubScreenCase {
  const char* name;
  std::vector<std::string> toTheBlock;  // arrow keys from the Working block
  const char* shows;                    // what the sub-screen shows
  // Then keys or typed text; "=TEXT" waits for TEXT to show.
  std::vector<std::string> inside;
};

const SubScreenCase kSubScreens[] = {
    {"LogMenu", {"Up", "Up", "Up", "Up", "Enter"}, "Key desired option", {"l", "=LOG SEARCH OPTIONS", "0"}},
    {"OptionsScreen", {"Up", "Up", "Up", "Up", "Enter"}, "Key desired option", {"q"}},
    {"CustomCqEditor", {"Up", "Up", "Left", "Enter"}, "INPUT CUSTOM CQ FORMAT", {"q", "Enter"}},
    {"PortScreen", {"Up", "Up", "Up", "Left", "Enter"}, "PORT SELECT", {"q"}},
    {"HelpViewer", {"Up", "Right", "Enter"}, "Hit indicated key for function", {"F10"}},
    {"MemoryEditor", {"Up", "Up", "Enter"}, "LOAD MEMORY 1", {"F1"}},
};

class ClockLineEndToEnd : public ::testing::TestWithParam<SubScreenCase> {};

TEST_P(ClockLineEndToEnd, IsWholeAgainWhenTheMainScreenReturns) {
  const SubScreenCase& c = GetParam();
  TerminalSession session;
  StationConfig config;
  config.myCall = "K2XYZ ";
  config.loopsPerSecond = 987654;  // measured already: no calibration
  session.folder().write("cw.dat", configFileText(config));
  session.start();
  ASSERT_TRUE(session.waitFor([](const std::string& s) { return s.find(kMenuHint) != std::string::npos &&
                                                                clockLineWhole(s); }))
      << session.screenText();

  for (const std::string& key : c.toTheBlock) session.pressKey(key);
  ASSERT_TRUE(session.waitFor([](const std::string& s) { return s.find(kMenuHint) == std::string::npos; }))
      << c.name << " did not open:\n" << session.screenText();
  ASSERT_TRUE(session.waitForText(c.shows)) << session.screenText();
  for (const std::string& key : c.inside) {
    if (key[0] == '=') {
      ASSERT_TRUE(session.waitForText(key.substr(1))) << session.screenText();
      continue;
    }
    bool named = key == "Enter" || key == "F10" || key == "F1";
    if (named) session.pressKey(key);
    else session.sendKeys(key);
  }
  // The date changes only at midnight: without a redraw it would not come back.
  EXPECT_TRUE(session.waitFor([](const std::string& s) { return s.find(kMenuHint) != std::string::npos &&
                                                                clockLineWhole(s); }))
      << "after " << c.name << ":\n" << session.screenText();
}

INSTANTIATE_TEST_SUITE_P(SubScreens, ClockLineEndToEnd, ::testing::ValuesIn(kSubScreens),
                         [](const ::testing::TestParamInfo<SubScreenCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tavrin::testing
