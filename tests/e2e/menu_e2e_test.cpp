// The main menu of the real program in a real terminal: its layout, the
// reverse-video highlight under the arrow keys, an in-place setting, SAVE and
// QUIT.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/station.h"
#include "support/terminal_session.h"

namespace tavrin::testing {
namespace {

const char* const kMenuHint = "Use Arrow keys to position highlighted block";

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The reverse-video mask of a pane captured with its attributes: one line of
// 80 marks per row, '#' reversed and '.' normal, as in the golden files.
std::vector<std::string> reverseMask(const std::string& captured) {
  std::vector<std::string> mask;
  bool reverse = false;  // attributes carry on from one line to the next
  for (const std::string& line : linesOf(captured)) {
    std::string row;
    for (size_t i = 0; i < line.size();) {
      unsigned char byte = static_cast<unsigned char>(line[i]);
      if (byte == 0x1b && i + 1 < line.size() && line[i + 1] == '[') {
        size_t end = i + 2;
        while (end < line.size() && !(line[end] >= 0x40 && line[end] <= 0x7e)) ++end;
        if (end < line.size() && line[end] == 'm') {
          std::istringstream params(line.substr(i + 2, end - i - 2));
          std::string param;
          bool any = false;
          while (std::getline(params, param, ';')) {
            any = true;
            if (param.empty() || param == "0" || param == "27") reverse = false;
            if (param == "7") reverse = true;
          }
          if (!any) reverse = false;
        }
        i = end + 1;
        continue;
      }
      // One mark per character, however many bytes its UTF-8 form takes.
      if ((byte & 0xC0) != 0x80) row += reverse ? '#' : '.';
      ++i;
    }
    row.resize(kColumns, '.');
    mask.push_back(row.substr(0, kColumns));
  }
  mask.resize(kRows, std::string(kColumns, '.'));
  return mask;
}

// The reversed cells of a block's text row: columns 3-25, 29-52 or 56-78.
std::string blockMask(int item) {
  constexpr int kFirst[3] = {3, 29, 56};
  constexpr int kLast[3] = {25, 52, 78};
  std::string row(kColumns, '.');
  for (int column = kFirst[(item - 1) % 3]; column <= kLast[(item - 1) % 3]; ++column) row[column - 1] = '#';
  return row;
}

int rowOfBlock(int item) { return 4 + 2 * ((item - 1) / 3); }

class MenuEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The defaults, measured already: no calibration at start.
    config.loopsPerSecond = 987654;
    session.folder().write("cw.dat", configFileText(config));
    session.start();
    ASSERT_TRUE(session.waitForText(kMenuHint)) << session.screenText();
  }

  // Waits until exactly `item`'s block shows reversed.
  bool waitForHighlight(int item) {
    return TerminalSession::waitUntil([&] {
      std::vector<std::string> mask = reverseMask(session.screenWithAttributes());
      for (int row = 1; row <= kRows; ++row) {
        std::string expected = row == rowOfBlock(item) ? blockMask(item) : std::string(kColumns, '.');
        if (mask[row - 1] != expected) return false;
      }
      return true;
    });
  }

  StationConfig config;
  TerminalSession session;
};

TEST_F(MenuEndToEnd, MainMenuShowsItsRowsAndRulesAsTheModelDoes) {
  std::vector<std::string> shown = linesOf(session.screenText());
  shown.resize(kRows);
  EXPECT_EQ(shown[0].substr(20, 38), "TAVRIN MORSE PROGRAM Ver. 2.0 (C) 2026");
  // Everything below the clock line is the golden first-start screen.
  std::vector<std::string> golden = linesOf(
      readFileBytes(std::filesystem::path(TAVRIN_SOURCE_DIR) / "tests" / "golden" / "menu_first_start.txt"));
  ASSERT_EQ(golden.size(), 2u * kRows);
  for (int row = 2; row <= kRows; ++row) EXPECT_EQ(shown[row - 1], golden[row - 1]) << "row " << row;
  EXPECT_TRUE(waitForHighlight(14)) << session.screenWithAttributes();
}

TEST_F(MenuEndToEnd, ArrowKeysMoveTheReversedBlock) {
  ASSERT_TRUE(waitForHighlight(14));
  session.pressKey("Up");
  EXPECT_TRUE(waitForHighlight(11)) << session.screenWithAttributes();
  session.pressKey("Right");
  EXPECT_TRUE(waitForHighlight(12)) << session.screenWithAttributes();
  session.pressKey("Up");
  session.pressKey("Up");
  session.pressKey("Up");
  EXPECT_TRUE(waitForHighlight(3)) << session.screenWithAttributes();
  session.pressKey("Right");  // wraps from 15 only; 3 goes on to 4
  EXPECT_TRUE(waitForHighlight(4)) << session.screenWithAttributes();
  session.pressKey("Left");
  session.pressKey("Left");
  session.pressKey("Left");
  session.pressKey("Left");  // 1 wraps to 15
  EXPECT_TRUE(waitForHighlight(15)) << session.screenWithAttributes();
}

TEST_F(MenuEndToEnd, SpeedIsClampedAndSaveWritesTheFileExactly) {
  session.pressKey("Right");
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText("Speed:?")) << session.screenText();
  session.sendKeys("75");
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText("Speed: 60 WPM")) << session.screenText();

  // Speed block 15, up to HELP, left to SAVE.
  session.pressKey("Up");
  session.pressKey("Left");
  ASSERT_TRUE(waitForHighlight(11));
  std::filesystem::remove(session.folder().path() / "cw.dat");
  session.pressKey("Enter");
  StationConfig saved = config;
  saved.myCall.push_back(' ');  // a callsign always ends with its blank
  saved.speedWpm = 60;
  std::string expected = configFileText(saved);
  EXPECT_TRUE(TerminalSession::waitUntil([&] { return session.folder().read("cw.dat") == expected; }))
      << session.folder().read("cw.dat");
  // No redraw and no message: SAVE stays highlighted.
  EXPECT_TRUE(waitForHighlight(11));
  EXPECT_NE(session.screenText().find(kMenuHint), std::string::npos);
}

TEST_F(MenuEndToEnd, QuitLeavesTheTerminalAsItWas) {
  // Working block 14: up to SAVE, Memory 1, Sidetone and OPTIONS, right to QUIT.
  for (const char* key : {"Up", "Up", "Up", "Up", "Right"}) session.pressKey(key);
  ASSERT_TRUE(waitForHighlight(3));
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForExit()) << session.screenText();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_TRUE(session.alternateScreenOff());
  EXPECT_EQ(session.screenText().find("TAVRIN"), std::string::npos) << session.screenText();
  EXPECT_EQ(session.folder().read("cw.dat"), configFileText(config));  // quitting never saves
}

}  // namespace
}  // namespace tavrin::testing
