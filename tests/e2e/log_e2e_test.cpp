// The real program in a real terminal: a contact captured twice with F12 in
// keyboard mode, then finished from the log menu into log.dat.

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "core/config.h"
#include "support/terminal_session.h"

namespace tavrin::testing {
namespace {

const std::string kHeader = "CALL\r\nNAME\r\nCITY\r\nSTATE\r\nDATE\r\nTIME\r\nREPORT\r\nNOTES\r\n";

int crlfLines(const std::string& text) {
  int lines = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) lines += text[i] == '\r' && text[i + 1] == '\n';
  return lines;
}

std::string utcDate(std::time_t when) {
  char text[16];
  std::tm parts{};
  gmtime_r(&when, &parts);
  std::strftime(text, sizeof text, "%m-%d-%y", &parts);
  return text;
}

TEST(LogEndToEnd, CapturedContactsAreFinishedIntoTheLog) {
  TerminalSession session;
  StationConfig config;
  config.myCall = "W1AW ";
  config.loopsPerSecond = 1000000;  // measured already: no calibration
  session.folder().write("cw.dat", configFileText(config));
  std::time_t before = std::time(nullptr);
  session.start();
  ASSERT_TRUE(session.waitForText("Working: NONE"));
  EXPECT_EQ(session.folder().read("log.dat"), kHeader);

  // The Working block is selected at start: Enter opens its editor, and the
  // call leads into keyboard mode.
  session.pressKey("Enter");
  session.sendKeys("k2xyz");
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText("Working: K2XYZ"));
  session.pressKey("F12");
  session.sendKeys("+");
  ASSERT_TRUE(TerminalSession::waitUntil([&] { return crlfLines(session.folder().read("temp.dat")) == 16; }))
      << "two pending records were not captured";
  std::time_t after = std::time(nullptr);
  std::string pending = session.folder().read("temp.dat");
  std::string date = pending.substr(pending.find("?\r\n?\r\n?\r\n") + 9, 8);
  EXPECT_TRUE(date == utcDate(before) || date == utcDate(after)) << date;

  // Keyboard mode runs on the Keyboard block (13): up four times and right
  // reaches OPTIONS; the first arrow leaves keyboard mode.
  for (const char* key : {"Up", "Up", "Up", "Up", "Right"}) session.pressKey(key);
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText("MISCELLANEOUS OPTIONS")) << session.screenText();
  session.sendKeys("l");
  ASSERT_TRUE(session.waitForText("LOG SEARCH OPTIONS:"));
  session.sendKeys("8");

  // The first form: name it, then accept.
  ASSERT_TRUE(session.waitForText("Key item to change or <0> to accept..."));
  ASSERT_TRUE(session.waitForText("<3>    CALL: K2XYZ"));
  session.sendKeys("4");
  ASSERT_TRUE(session.waitFor([](const std::string& screen) { return screen.find("<5>    CITY:") == std::string::npos; }));
  session.sendKeys("hiram");
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText("<4>    NAME: HIRAM"));
  session.sendKeys("0");
  // The second form as captured.
  ASSERT_TRUE(session.waitForText("<4>    NAME: ?"));
  session.sendKeys("0");
  ASSERT_TRUE(session.waitForText("LOG SEARCH OPTIONS:"));
  ASSERT_TRUE(TerminalSession::waitUntil([&] { return !session.folder().exists("temp.dat"); }));

  std::string second = pending.substr(pending.size() / 2);
  std::string first = second;
  first.replace(first.find("K2XYZ\r\n?\r\n") + 7, 1, "HIRAM");
  EXPECT_EQ(session.folder().read("log.dat"), kHeader + first + second);

  session.sendKeys("0");
  ASSERT_TRUE(session.waitForText("Working: K2XYZ")) << session.screenText();
}

// A state search long enough for three pages: Escape at the first pause, and
// F10 at the second of another search, end the listing for the log menu.
TEST(LogEndToEnd, PagedListingStopsOnEscapeOrF10) {
  TerminalSession session;
  StationConfig config;
  config.loopsPerSecond = 1000000;
  session.folder().write("cw.dat", configFileText(config));
  std::string log = kHeader;
  for (int i = 1; i <= 55; ++i)
    log += "K" + std::to_string(i) + "AA\r\nJOHN\r\nDAYTON\r\nOH\r\n05-06-25\r\n14:05\r\n579\r\nQSL\r\n";
  session.folder().write("log.dat", log);
  session.start();
  ASSERT_TRUE(session.waitForText("Working: NONE"));
  for (const char* key : {"Up", "Up", "Up", "Up", "Enter"}) session.pressKey(key);
  ASSERT_TRUE(session.waitForText("MISCELLANEOUS OPTIONS")) << session.screenText();
  session.sendKeys("l");
  ASSERT_TRUE(session.waitForText("LOG SEARCH OPTIONS:"));

  session.sendKeys("2");
  ASSERT_TRUE(session.waitForText("State/country to search"));
  session.sendKeys("oh");
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText("Hit any key to continue....")) << session.screenText();
  EXPECT_NE(session.screenText().find("K20AA"), std::string::npos);
  session.pressKey("Escape");
  EXPECT_TRUE(session.waitForText("LOG SEARCH OPTIONS:")) << session.screenText();

  session.sendKeys("5");
  ASSERT_TRUE(session.waitForText("String to locate"));
  session.sendKeys("qsl");
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText("Hit any key to continue....")) << session.screenText();
  session.sendKeys("x");
  ASSERT_TRUE(session.waitForText("K40AA")) << "the second page: " << session.screenText();
  ASSERT_TRUE(session.waitForText("Hit any key to continue....")) << session.screenText();
  session.pressKey("F10");
  EXPECT_TRUE(session.waitForText("LOG SEARCH OPTIONS:")) << session.screenText();
  EXPECT_EQ(session.screenText().find("K41AA"), std::string::npos);
}

}  // namespace
}  // namespace tavrin::testing
