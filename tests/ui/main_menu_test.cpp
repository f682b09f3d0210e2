/*
 * Checks the main menu as a grid of 15 blocks: what it draws from the settings, how keys move the
 * highlight, and which screen follows. Most tests set menuItem, let showMainMenu draw, then put a
 * key token into the station and call menuNavigate, so the drawing has to come first. Others run
 * the screen loop with scripted keys and a simulated clock to cover blanking, waking and quitting.
 * The results are read from the simulated screen, as text, inverted cells or stored golden
 * pictures.
 */
#include "ui/main_menu.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "core/config.h"
#include "app/screen_flow.h"
#include "core/station.h"
#include "support/sim_station.h"

namespace tavrin {
namespace {

using testing::expectGoldenScreen;
using testing::seconds;
using testing::SimStation;

using CellSet = std::set<std::pair<int, int>>;

// The text cells that travel with block `item`'s highlight.
CellSet blockCells(int item) {
  // Blocks are numbered from 1, three to a line, with a line on every second row from row 4. Item
  // 14 gives grid column 13 % 3 = 1 and row 4 + 2 * 4 = 12, so it covers columns 29 to 52 of row
  // 12.
  constexpr int kFirstColumn[3] = {3, 29, 56};
  constexpr int kLastColumn[3] = {25, 52, 78};
  int gridColumn = (item - 1) % 3;
  int row = 4 + 2 * ((item - 1) / 3);
  CellSet cells;
  for (int column = kFirstColumn[gridColumn]; column <= kLastColumn[gridColumn]; ++column)
    cells.insert({row, column});
  return cells;
}

// Scans the whole screen, so comparing the result with blockCells also catches a highlight left
// behind on the old block.
CellSet invertedCells(const ScreenModel& screen) {
  CellSet cells;
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= kColumns; ++column)
      if (screen.cell(row, column).inverted) cells.insert({row, column});
  return cells;
}

// Rows and columns count from 1 as on the screen, while the string counts from 0. Text that would
// run past the end of the row comes back shorter.
std::string textAt(const ScreenModel& screen, int row, int column, size_t length) {
  return screen.rowText(row).substr(column - 1, length);
}

// Each test gets its own station that has already been through start-up, so settings changed in
// one test do not reach the next.
class MainMenuTest : public ::testing::Test {
 protected:
  void SetUp() override { s.startUp(); }
  SimStation s;
};

TEST_F(MainMenuTest, FirstStartGolden) {
  s.runScreens(Screen::MAIN_MENU);
  expectGoldenScreen(s.screen(), "menu_first_start");
}

// Columns 21 to 58 are string positions 20 to 57. The last title character must therefore be at
// 57, and 20 + 38 + 22 fills the 80 columns.
TEST_F(MainMenuTest, TitleLineIs38CharactersFromColumn21) {
  showMainMenu(s.station);
  std::string row = s.screen().rowText(1);
  EXPECT_EQ(row.substr(0, 20), std::string(20, ' '));
  EXPECT_EQ(row.substr(20, 30), "TAVRIN MORSE PROGRAM Ver. 2.0 ");
  EXPECT_NE(row[57], ' ');
  EXPECT_EQ(row.substr(58), std::string(22, ' '));
}

TEST_F(MainMenuTest, HighlightGoldens) {
  for (int item : {1, 13, 15}) {
    s.station.menuItem = item;
    showMainMenu(s.station);
    expectGoldenScreen(s.screen(), "menu_highlight_" + std::to_string(item));
  }
}

// The token is handed straight to menuNavigate, without going through the keyboard. For keys that
// move nothing, `to` equals `from`.
struct NavigationCase {
  int from;
  std::string token;
  int to;
  Screen next;
};

// LEFT and RIGHT step by one, run on from line to line and wrap between 1 and 15. UP and DOWN step
// by three and stay put at the edges, so 5 UP gives 2 but 2 UP stays at 2. An arrow that ends on
// block 13 leads into keyboard mode, even DOWN pressed on 13 itself. ENTER keeps the item and
// opens its screen.
TEST_F(MainMenuTest, NavigationTable) {
  const NavigationCase cases[] = {
      {1, "LEFT", 15, Screen::MAIN_MENU_LOOP},   {15, "RIGHT", 1, Screen::MAIN_MENU_LOOP},
      {1, "UP", 1, Screen::MAIN_MENU_LOOP},      {2, "UP", 2, Screen::MAIN_MENU_LOOP},
      {3, "UP", 3, Screen::MAIN_MENU_LOOP},      {14, "DOWN", 14, Screen::MAIN_MENU_LOOP},
      {15, "DOWN", 15, Screen::MAIN_MENU_LOOP},  {13, "DOWN", 13, Screen::KEYBOARD_MODE},
      {12, "RIGHT", 13, Screen::KEYBOARD_MODE},  {14, "LEFT", 13, Screen::KEYBOARD_MODE},
      {10, "DOWN", 13, Screen::KEYBOARD_MODE},   {13, "UP", 10, Screen::MAIN_MENU_LOOP},
      {13, "RIGHT", 14, Screen::MAIN_MENU_LOOP}, {13, "LEFT", 12, Screen::MAIN_MENU_LOOP},
      {3, "RIGHT", 4, Screen::MAIN_MENU_LOOP},   {4, "LEFT", 3, Screen::MAIN_MENU_LOOP},
      {5, "UP", 2, Screen::MAIN_MENU_LOOP},      {2, "DOWN", 5, Screen::MAIN_MENU_LOOP},
      {9, "DOWN", 12, Screen::MAIN_MENU_LOOP},   {7, "X", 7, Screen::MAIN_MENU_LOOP},
      {7, "F5", 7, Screen::MAIN_MENU_LOOP},      {7, "BACK", 7, Screen::MAIN_MENU_LOOP},
      {1, "ENTER", 1, Screen::EDIT_MYCALL},      {2, "ENTER", 2, Screen::MISC_OPTIONS},
      {3, "ENTER", 3, Screen::QUIT},             {4, "ENTER", 4, Screen::SELECT_PORT},
      {5, "ENTER", 5, Screen::TOGGLE_SIDETONE},  {6, "ENTER", 6, Screen::SET_FREQUENCY},
      {7, "ENTER", 7, Screen::EDIT_CUSTOM_CQ},   {8, "ENTER", 8, Screen::EDIT_MEMORY_1},
      {9, "ENTER", 9, Screen::EDIT_MEMORY_2},    {10, "ENTER", 10, Screen::SELECT_WEIGHT},
      {11, "ENTER", 11, Screen::SAVE},           {12, "ENTER", 12, Screen::HELP_MENU},
      {14, "ENTER", 14, Screen::EDIT_WORKING_CALL}, {15, "ENTER", 15, Screen::SET_SPEED},
  };
  for (const NavigationCase& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.from) + " " + c.token);
    // The item is set before drawing so that the highlight really stands on the old block when the
    // key moves it.
    s.station.menuItem = c.from;
    showMainMenu(s.station);
    s.station.keyToken = c.token;
    EXPECT_EQ(screenName(menuNavigate(s.station)), screenName(c.next));
    EXPECT_EQ(s.station.menuItem, c.to);
    // Exactly the new block shows reversed (Enter on Mycall/Working blanks part of it).
    if (c.token != "ENTER" || (c.from != 1 && c.from != 14)) {
      EXPECT_EQ(invertedCells(s.screen()), blockCells(c.to));
    }
  }
}

// Both calls are filled in first, so the ten blank cells show that ENTER removed visible text and
// that the field was not empty to begin with.
TEST_F(MainMenuTest, EnterOnACallsignBlockBlanksItsField) {
  s.station.config.myCall = "W1AW ";
  s.station.workingCall = "K1ABC ";
  for (auto [item, row, column] : {std::tuple{1, 4, 14}, std::tuple{14, 12, 41}}) {
    s.station.menuItem = item;
    showMainMenu(s.station);
    s.station.keyToken = "ENTER";
    menuNavigate(s.station);
    EXPECT_EQ(textAt(s.screen(), row, column, 10), std::string(10, ' ')) << item;
  }
}

TEST_F(MainMenuTest, SettingsAreShownInTheirPlaces) {
  StationConfig& c = s.station.config;
  struct Shown {
    int row, column;
    std::string text;
  };
  // First start: the defaults.
  showMainMenu(s.station);
  // Without a working call the block shows NONE, while the F4 legend on row 16 shows QRZ. The port
  // is shown in hexadecimal: 888 is 3 * 256 + 7 * 16 + 8, hence 378h.
  for (const Shown& e : {Shown{4, 14, "  "}, Shown{12, 41, "NONE "}, Shown{16, 14, "QRZ "},
                         Shown{12, 69, " 14 WPM"}, Shown{6, 14, "378h "}, Shown{6, 41, "OFF "},
                         Shown{6, 69, " 800 Hz"}, Shown{8, 14, "EMPTY "}, Shown{8, 41, "EMPTY "},
                         Shown{8, 70, "EMPTY "}, Shown{10, 14, "1 "}})
    EXPECT_EQ(textAt(s.screen(), e.row, e.column, e.text.size()), e.text) << e.row << "," << e.column;

  // Memory 1 is left empty while the custom CQ and memory 2 are filled, so a block that looked at
  // the wrong text would show up. The stored texts appear only as LOADED, not with their contents.
  c.myCall = "W1AW ";
  c.portAddress = 956;
  c.speedWpm = 5;
  c.sidetoneOn = 1;
  c.toneHz = 1200;
  c.customCq = "CQ TEST";
  c.memory2 = "TNX";
  c.weightText = "0.75";
  s.station.workingCall = "QRZ ";
  showMainMenu(s.station);
  for (const Shown& e : {Shown{4, 14, "W1AW "}, Shown{12, 41, "QRZ "}, Shown{16, 14, "QRZ "},
                         Shown{12, 69, " 5 WPM"}, Shown{6, 14, "3BCh "}, Shown{6, 41, "ON "},
                         Shown{6, 69, " 1200 Hz"}, Shown{8, 14, "LOADED"}, Shown{8, 41, "EMPTY "},
                         Shown{8, 69, " LOADED"}, Shown{10, 14, "0.75 "}})
    EXPECT_EQ(textAt(s.screen(), e.row, e.column, e.text.size()), e.text) << e.row << "," << e.column;

  c.portAddress = 632;
  showMainMenu(s.station);
  EXPECT_EQ(textAt(s.screen(), 6, 14, 5), "278h ");
}

// Values from a hand-edited cw.dat stay inside their blocks: a long one is
// cut at the block's edge and the screen is the same as for one that just fits.
TEST_F(MainMenuTest, LongSettingsStayWithinTheirBlocks) {
  // The pointer to member lets the same steps run for either text setting.
  struct Setting {
    const char* name;
    std::string StationConfig::*field;
    int room;  // columns from the value's start to its block's edge
  };
  for (const Setting& setting : {Setting{"myCall", &StationConfig::myCall, 13},
                                 Setting{"weightText", &StationConfig::weightText, 13}}) {
    // Two stations are drawn alike except for the length of one value, 13 characters against 300.
    // Equal dumps mean the extra characters left no trace anywhere, neither in the next block nor
    // on another row.
    SimStation fits, overlong;
    fits.startUp();
    overlong.startUp();
    fits.station.config.*setting.field = std::string(setting.room, '7');
    overlong.station.config.*setting.field = std::string(300, '7');
    showMainMenu(fits.station);
    showMainMenu(overlong.station);
    EXPECT_EQ(overlong.screen().dump(), fits.screen().dump()) << setting.name;
    // The double rule beside the block is still drawn.
    EXPECT_EQ(overlong.screen().pixelAt(213, 28), 1) << setting.name;
  }
}

// The sidetone shows as it acts: only 1 sounds.
TEST_F(MainMenuTest, SidetoneShowsAsItActs) {
  // The values 2 and -1 tell a test for exactly 1 apart from a test for anything that is not zero.
  for (auto [value, shown] : {std::pair{0.0f, "OFF"}, std::pair{1.0f, "ON "}, std::pair{2.0f, "OFF"},
                              std::pair{-1.0f, "OFF"}}) {
    s.station.config.sidetoneOn = value;
    showMainMenu(s.station);
    EXPECT_EQ(textAt(s.screen(), 6, 41, 3), shown) << value;
  }
}

TEST_F(MainMenuTest, LegendCaptureHoldsTheWorkingCall) {
  s.station.workingCall = "G3XYZ ";
  showMainMenu(s.station);
  const BlockImage& legend = s.station.legendImage;
  EXPECT_EQ(legend.x1, 0);
  EXPECT_EQ(legend.y1, 101);
  EXPECT_EQ(legend.width, 640);
  EXPECT_EQ(legend.height, 48);
  // Cells of rows 14 to 18 travel with it, the F4 call among them.
  ASSERT_EQ(legend.firstRow, 14);
  ASSERT_EQ(legend.rowCount, 5);
  // The cells are stored row by row from row 14, so row 16 begins at index 2 * columnCount.
  std::string row16;
  for (int column = 0; column < legend.columnCount; ++column)
    row16 += legend.cells[2 * legend.columnCount + column].ch;
  EXPECT_NE(row16.find("<F4> Call G3XYZ"), std::string::npos);
}

// Moving away from a block puts back the picture taken when the highlight arrived. Coming back
// must take a new one: restoring the picture from the first visit would wipe out NEWCALL.
TEST_F(MainMenuTest, BlockIsCapturedAgainWhenTheHighlightComesBack) {
  s.station.menuItem = 1;
  showMainMenu(s.station);
  auto press = [this](const char* token) {
    s.station.keyToken = token;
    menuNavigate(s.station);
  };
  press("RIGHT");
  // The block changes while it is not highlighted.
  s.station.console.moveCursor(4, 14);
  s.station.console.writeText("NEWCALL", true);
  press("LEFT");
  press("RIGHT");
  EXPECT_EQ(textAt(s.screen(), 4, 14, 7), "NEWCALL");
  EXPECT_FALSE(s.screen().cell(4, 14).inverted);
  EXPECT_EQ(invertedCells(s.screen()), blockCells(2));
}

// The RIGHT key arrives after the screen has gone blank, so it only wakes the program and item 5
// stays selected. The loop asks for the main menu, and displayState stays OFF until showMainMenu
// has drawn it again.
TEST_F(MainMenuTest, KeyEndingABlankingOnlyRedrawsTheMenu) {
  s.station.menuItem = 5;
  s.console().keyAt(s.now() + seconds(400), extendedKey(scan::RIGHT));
  EXPECT_EQ(screenName(showMainMenu(s.station)), screenName(Screen::MAIN_MENU_LOOP));
  EXPECT_EQ(screenName(mainMenuLoop(s.station)), screenName(Screen::MAIN_MENU));
  EXPECT_EQ(s.station.displayState, "OFF");
  EXPECT_EQ(s.station.menuItem, 5);
  showMainMenu(s.station);
  EXPECT_EQ(s.station.displayState, "ON");
  EXPECT_EQ(invertedCells(s.screen()), blockCells(5));
}

// The date in columns 1 to 10 and the time in columns 70 to 78 of row 1.
std::string clockLineOf(const ScreenModel& screen) {
  // Nine characters from column 70 hold the hours and minutes, a space and UTC.
  return textAt(screen, 1, 1, 10) + "|" + textAt(screen, 1, 70, 9);
}

// Waking from the blank screen and a calibration both redraw the main screen
// after the clock line was first written: it is whole at once all the same,
// long before the minute changes.
TEST_F(MainMenuTest, ClockLineIsWholeAfterWakingAndAfterCalibrating) {
  // Starting at 18:03:00, the waking key 351 seconds later falls at about 18:08:51. The line must
  // show 18:08 at once, without waiting for 18:09.
  s.sim.clock.setUtcNow(2026, 12, 24, 18, 3, 0);
  s.console().setIdleLimit(seconds(1));
  s.console().keyAt(s.now() + seconds(351), "x");  // blanked at 350 s, woken at 351 s
  s.console().keyAt(s.now() + seconds(351.5), "y");
  s.runScreens(Screen::MAIN_MENU);
  EXPECT_EQ(s.station.displayState, "ON");
  EXPECT_EQ(clockLineOf(s.screen()), "12-24-2026|18:08 UTC") << "after waking";

  // The Calibrate option leaves the same 6000 here before it goes to START_OPERATING, so this run
  // goes through a calibration.
  s.station.config.loopsPerSecond = 6000;
  s.runScreens(Screen::START_OPERATING);
  EXPECT_EQ(clockLineOf(s.screen()), s.station.devices.dateText() + "|" +
                                         s.station.devices.timeText().substr(0, 5) + " UTC")
      << "after calibrating";
}

TEST_F(MainMenuTest, BlankedScreenGolden) {
  // The limit lies beyond the 350 seconds after which the screen blanks, so the run stops while
  // the blank screen is still waiting.
  s.console().setIdleLimit(seconds(400));
  s.runScreens(Screen::MAIN_MENU);
  EXPECT_EQ(s.station.displayState, "ON");  // still waiting for the waking key
  expectGoldenScreen(s.screen(), "menu_blanked");
}

// The file must match configFileText exactly. The dump is taken after the menu is drawn and
// compared after saving, so any message or redrawn detail would be noticed.
TEST_F(MainMenuTest, SaveWritesTheFileWithoutRedrawing) {
  s.station.config.myCall = "W1AW ";
  s.station.config.loopsPerSecond = 123456;
  s.station.menuItem = 11;
  showMainMenu(s.station);
  std::string before = s.screen().dump();
  EXPECT_EQ(screenName(saveFromMenu(s.station)), screenName(Screen::MAIN_MENU_LOOP));
  EXPECT_EQ(s.folder.read("cw.dat"), configFileText(s.station.config));
  EXPECT_EQ(s.screen().dump(), before);
  EXPECT_EQ(s.console().beeps(), 0);
}

TEST_F(MainMenuTest, FailedSaveIsReportedOnTheHintLine) {
  s.station.menuItem = 11;
  showMainMenu(s.station);
  // Saving into a folder that does not exist fails, and this is set after drawing so that the menu
  // itself appears as usual.
  s.station.folder = s.folder.path() / "no-such-folder";
  EXPECT_EQ(screenName(saveFromMenu(s.station)), screenName(Screen::MAIN_MENU_LOOP));
  EXPECT_EQ(s.console().beeps(), 1);
  // rfind with position 0 matches only at the start of the row. The usual hint with <ENTER> must
  // be gone, and pendingReport must be empty so that the report is not shown a second time.
  EXPECT_EQ(s.screen().rowText(21).rfind("Settings not saved", 0), 0u) << s.screen().rowText(21);
  EXPECT_EQ(s.screen().rowText(21).find("<ENTER>"), std::string::npos);
  EXPECT_TRUE(s.station.pendingReport.empty());
  EXPECT_EQ(invertedCells(s.screen()), blockCells(11));
}

// RIGHT moves from block 2 to block 3, and ENTER there quits. The extra key would start another
// pass through the loop if the run did not end, and the count of screens would no longer be 6.
TEST_F(MainMenuTest, QuitEndsTheRunInTextMode) {
  s.station.menuItem = 2;
  s.console().keyAfter(seconds(1), extendedKey(scan::RIGHT));
  s.console().keyAfter(seconds(1), "\r");
  s.console().keyAfter(seconds(1), "x");  // never read
  uint64_t count = runScreens(s.station, Screen::MAIN_MENU);
  // MAIN_MENU, LOOP, NAVIGATE, LOOP, NAVIGATE, QUIT
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(s.screen().displayMode(), DisplayMode::TEXT);
  for (int row = 1; row <= kRows; ++row) EXPECT_EQ(s.screen().rowText(row), std::string(80, ' '));
  EXPECT_FALSE(s.folder.exists("cw.dat"));  // quitting never saves
}

}  // namespace
}  // namespace tavrin
