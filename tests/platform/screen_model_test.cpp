#include "platform/terminal/screen_model.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "support/sim_station.h"

namespace tavrin {
namespace {

std::string trimmed(const ScreenModel& s, int row) {
  std::string t = s.rowText(row);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

TEST(ScreenModel, WindowScrollsOnlyItsOwnRows) {
  ScreenModel s;
  s.setDisplayMode(DisplayMode::GRAPHICS);
  s.moveCursor(20, 1);
  s.writeText("above the window", true);
  s.setTextWindow(21, 25);
  for (int i = 1; i <= 7; ++i) s.writeText("line " + std::to_string(i), true);
  EXPECT_EQ(trimmed(s, 20), "above the window");
  EXPECT_EQ(trimmed(s, 21), "line 4");
  EXPECT_EQ(trimmed(s, 23), "line 6");
  EXPECT_EQ(trimmed(s, 24), "line 7");
  EXPECT_EQ(trimmed(s, 25), "");
  EXPECT_EQ(s.cursorRow(), 25);
  s.clearScreen(ClearScope::WINDOW);
  EXPECT_EQ(trimmed(s, 21), "");
  EXPECT_EQ(trimmed(s, 20), "above the window");
  EXPECT_EQ(s.cursorRow(), 21);
  EXPECT_EQ(s.cursorColumn(), 1);
}

TEST(ScreenModel, LongTextWrapsAtColumn80WithoutAnExtraLine) {
  ScreenModel s;
  s.setDisplayMode(DisplayMode::TEXT);
  s.writeText(std::string(80, 'a'), true);
  s.writeText("next", true);
  EXPECT_EQ(trimmed(s, 2), "next");
  s.writeText(std::string(85, 'b'));
  EXPECT_EQ(trimmed(s, 4), "bbbbb");
}

TEST(ScreenModel, TabToAndZones) {
  struct Case {
    int startColumn;
    int target;
    int row, column;  // where the cursor ends
  };
  const Case cases[] = {
      {1, 10, 1, 10},   // forward on the same row
      {10, 10, 1, 10},  // already there: nothing
      {12, 10, 2, 10},  // past it: same column of the next row
      {5, 0, 2, 1},     // below 1 counts as 1, which is behind the cursor
  };
  for (const Case& c : cases) {
    ScreenModel s;
    s.moveCursor(1, c.startColumn);
    s.tabTo(c.target);
    EXPECT_EQ(s.cursorRow(), c.row) << c.startColumn << "->" << c.target;
    EXPECT_EQ(s.cursorColumn(), c.column) << c.startColumn << "->" << c.target;
  }
  ScreenModel s;
  const int zones[] = {15, 29, 43, 57, 71};
  for (int z : zones) {
    s.writeText("AK - ");
    s.nextZone();
    EXPECT_EQ(s.cursorColumn(), z);
  }
  s.writeText("WY - ");
  s.nextZone();  // no zone after 71: next row
  EXPECT_EQ(s.cursorRow(), 2);
  EXPECT_EQ(s.cursorColumn(), 1);
}

// A block laid out like a main-menu block: the empty pixel row above the text
// tells whether it shows reversed, and COPY puts it back exactly.
TEST(ScreenModel, BlockHighlightRoundTrip) {
  ScreenModel s;
  s.setDisplayMode(DisplayMode::GRAPHICS);
  s.moveCursor(4, 6);
  s.writeText("Mycall:", true);
  s.drawLine(0, 20, 639, 20);
  s.drawLine(0, 36, 639, 36);
  const ScreenModel before = s;
  EXPECT_EQ(s.pixelAt(10, 23), 0);
  BlockImage saved = s.saveBlock(10, 23, 203, 32);
  s.putBlock(10, 23, saved, PutHow::INVERTED);
  EXPECT_EQ(s.pixelAt(10, 23), 1);
  EXPECT_EQ(s.pixelAt(9, 23), 0);
  EXPECT_EQ(s.pixelAt(204, 32), 0);
  EXPECT_TRUE(s.cell(4, 6).inverted);
  EXPECT_TRUE(s.cell(4, 3).inverted);
  EXPECT_TRUE(s.cell(4, 25).inverted);
  EXPECT_FALSE(s.cell(4, 2).inverted);   // x 8..15 is not wholly inside the block
  EXPECT_FALSE(s.cell(4, 26).inverted);  // x 200..207 is not either
  EXPECT_FALSE(s.cell(3, 6).inverted);
  EXPECT_EQ(s.cell(4, 6).ch, 'M');
  s.putBlock(10, 23, saved, PutHow::COPY);
  EXPECT_EQ(s.dump(), before.dump());
  for (int y = 20; y < 40; ++y)
    for (int x = 0; x < 220; ++x) ASSERT_EQ(s.pixelAt(x, y), before.pixelAt(x, y)) << x << "," << y;
}

TEST(ScreenModel, WritingOverACellClearsItsRulesAndReverseVideo) {
  ScreenModel s;
  s.setDisplayMode(DisplayMode::GRAPHICS);
  s.drawLine(0, 28, 639, 28);
  EXPECT_EQ(s.glyph(4, 10), "\u2500");
  s.moveCursor(4, 10);
  s.writeText("X");
  EXPECT_EQ(s.glyph(4, 10), "X");
  EXPECT_EQ(s.pixelAt(75, 28), 0);
  EXPECT_EQ(s.pixelAt(90, 28), 1);
}

TEST(ScreenModel, ControlBytesShowAsAPlaceholder) {
  ScreenModel s;
  s.writeText(std::string("a\x1b[2Jb\r\x07", 8));
  std::string shown;
  for (int c = 1; c <= 8; ++c) shown += s.glyph(1, c);
  EXPECT_EQ(shown.find('\x1b'), std::string::npos);
  EXPECT_EQ(shown.find('\r'), std::string::npos);
  EXPECT_EQ(shown.find('\x07'), std::string::npos);
  EXPECT_EQ(s.glyph(1, 1), "a");
  EXPECT_EQ(s.glyph(1, 3), "[");
}

// The painter passes over rows that show as they did: every change a glyph
// can follow (a character, reverse video, a rule drawn over blanks) must make
// its row differ, and leave the other rows alike.
TEST(ScreenModel, ARowShowsAsBeforeUntilSomethingOnItChanges) {
  struct Case {
    const char* name;
    DisplayMode mode;
    std::function<void(ScreenModel&)> change;
    int changedRow;  // 0: no row differs
  };
  const std::vector<Case> cases = {
      {"a character", DisplayMode::TEXT, [](ScreenModel& s) { s.writeTextAt(7, 80, "x"); }, 7},
      {"a blank over a blank", DisplayMode::TEXT, [](ScreenModel& s) { s.writeTextAt(7, 1, " "); }, 0},
      {"a rule in text mode", DisplayMode::TEXT, [](ScreenModel& s) { s.drawLine(0, 199, 639, 199); }, 0},
      {"a rule in graphics mode", DisplayMode::GRAPHICS, [](ScreenModel& s) { s.drawLine(0, 199, 639, 199); }, 25},
      {"a rule inside one cell", DisplayMode::GRAPHICS, [](ScreenModel& s) { s.drawLine(3, 8, 3, 15); }, 2},
      {"reverse video", DisplayMode::GRAPHICS,
       [](ScreenModel& s) {
         BlockImage block = s.saveBlock(0, 80, 639, 87);
         s.putBlock(0, 80, block, PutHow::INVERTED);
       },
       11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenModel before;
    before.setDisplayMode(c.mode);
    before.writeTextAt(11, 1, "some text");
    ScreenModel after = before;
    c.change(after);
    for (int row = 1; row <= kRows; ++row) EXPECT_EQ(after.rowShowsAsIn(before, row), row != c.changedRow) << row;
  }
  ScreenModel text, graphics;
  graphics.setDisplayMode(DisplayMode::GRAPHICS);
  EXPECT_FALSE(graphics.rowShowsAsIn(text, 1));  // the mode decides what blanks show
}

// The rules of a small grid, shown as line-drawing characters.
TEST(ScreenModel, RulesGolden) {
  ScreenModel s;
  s.setDisplayMode(DisplayMode::GRAPHICS);
  for (int y : {20, 36, 52}) s.drawLine(0, y, 639, y);
  s.drawLine(0, 100, 639, 100);
  s.drawLine(0, 101, 639, 101);
  for (int x : {213, 214, 426, 427}) s.drawLine(x, 20, x, 101);
  s.moveCursor(4, 6);
  s.writeText("Mycall:");
  s.moveCursor(4, 37);
  s.writeText("OPTIONS");
  BlockImage block = s.saveBlock(223, 23, 416, 32);
  s.putBlock(223, 23, block, PutHow::INVERTED);
  testing::expectGoldenScreen(s, "screen_model_rules");
}

}  // namespace
}  // namespace tavrin
