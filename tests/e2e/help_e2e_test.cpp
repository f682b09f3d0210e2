// The help viewer in the real program, in a real terminal, with the help file
// shipped with the program in the station folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/config.h"
#include "core/station.h"
#include "support/terminal_session.h"

namespace tavrin {
namespace {

using testing::TerminalSession;

const char* const kIndexPrompt = "Hit indicated key for function...";
const char* const kMenuHint = "Use Arrow keys to position highlighted block";

void prepareStation(TerminalSession& session) {
  StationConfig config;
  config.loopsPerSecond = 1000000;  // calibrated: no calibration at start
  config.myCall = "W1AW ";
  session.folder().write("cw.dat", configFileText(config));
  session.folder().write("cwhelp.dat",
                         testing::readFileBytes(std::filesystem::path(TAVRIN_SOURCE_DIR) / "data" / "cwhelp.dat"));
}

TEST(HelpEndToEnd, TopicIndexAndBackToTheMainMenu) {
  TerminalSession session;
  prepareStation(session);
  session.start();
  ASSERT_TRUE(session.waitForText(kMenuHint)) << session.screenText();

  // The Working block is highlighted at start: up to SAVE, right to HELP.
  session.pressKey("Up");
  session.pressKey("Right");
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText(kIndexPrompt)) << session.screenText();
  EXPECT_NE(session.screenText().find("Main Menu Functions"), std::string::npos);

  session.sendKeys("+");
  ASSERT_TRUE(session.waitForText("Hit any key to return to HELP Menu...")) << session.screenText();
  std::string topic = session.screenText();
  EXPECT_NE(topic.find("Log QSO"), std::string::npos) << topic;
  EXPECT_NE(topic.find("captures the contact"), std::string::npos) << topic;

  session.sendKeys("x");
  ASSERT_TRUE(session.waitForText(kIndexPrompt)) << session.screenText();

  session.pressKey("F10");
  ASSERT_TRUE(session.waitForText(kMenuHint)) << session.screenText();
  EXPECT_EQ(session.screenText().find(kIndexPrompt), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(session.folder().path() / "cwhelp.dat"));
}

}  // namespace
}  // namespace tavrin
