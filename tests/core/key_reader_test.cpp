/*
 * Checks how keys become tokens, and what waiting for a key does to the display, on a station
 * whose clock and keyboard are simulated. Most tests schedule a key for a later moment and then
 * call getKeyToken, so the length of the wait decides whether a token or the raw key comes back.
 * The station keeps its display state, cursor and clock line from one read to the next, and
 * several tests build on that or reset it. The closing tests draw centred text and the banner
 * directly and read the rows back.
 */
#include "core/key_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "support/sim_station.h"

namespace tavrin {
namespace {

using testing::seconds;
using testing::SimStation;

std::string charKey(int code) { return std::string(1, static_cast<char>(code)); }

struct TokenCase {
  std::string key;
  std::string token;  // "" = ignored
};

// Letters come back in upper case, and the plus key shares the token F12 with extended code 134.
// Escape (27), Tab (9) and "{" have no token of their own and pass through unchanged, whereas an
// extended key without a token gives an empty string.
TEST(KeyTokens, EveryKeyGivesItsToken) {
  const TokenCase cases[] = {
      {extendedKey(59), "F1"},    {extendedKey(60), "F2"},    {extendedKey(61), "F3"},
      {extendedKey(62), "F4"},    {extendedKey(63), "F5"},    {extendedKey(64), "F6"},
      {extendedKey(65), "F7"},    {extendedKey(66), "F8"},    {extendedKey(67), "F9"},
      {extendedKey(68), "F10"},   {extendedKey(133), "F11"},  {extendedKey(134), "F12"},
      {extendedKey(72), "UP"},    {extendedKey(80), "DOWN"},  {extendedKey(77), "RIGHT"},
      {extendedKey(75), "LEFT"},  {extendedKey(scan::HOME), ""}, {extendedKey(scan::DEL), ""},
      {extendedKey(0), ""},       {charKey(8), "BACK"},       {charKey(13), "ENTER"},
      {"a", "A"},                 {"z", "Z"},                 {"Q", "Q"},
      {"+", "F12"},               {"/", "/"},                 {"7", "7"},
      {charKey(27), charKey(27)}, {charKey(9), charKey(9)},   {"{", "{"},
  };
  for (const TokenCase& c : cases) EXPECT_EQ(tokenOfKey(c.key), c.token) << "key code " << int(c.key.back());
}

class KeyReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { s.startUp(); }
  // Schedules a key `delay` after now, then reads one token.
  std::string tokenAfter(int64_t delay, const std::string& key) {
    // keyAt takes an absolute time, hence the addition, and the key must be queued before the read
    // that waits for it.
    s.console().keyAt(s.now() + delay, key);
    return getKeyToken(s.station);
  }
  SimStation s;
};

struct IdleCase {
  double waitSeconds;
  std::string key;
  std::string token;
  std::string displayState;
};

// The limit itself already counts as idle: 349.9 s gives "A", 350.0 s gives the untranslated "a".
// Enter likewise arrives as byte 13 and not as "ENTER" once the screen is blank.
TEST_F(KeyReaderTest, BlanksAfterExactly350SecondsAndHandsOverTheRawKey) {
  const IdleCase cases[] = {
      {349.9, "a", "A", "ON"},
      {350.0, "a", "a", "OFF"},
      {349.9, extendedKey(scan::UP), "UP", "ON"},
      {350.0, extendedKey(scan::UP), extendedKey(scan::UP), "OFF"},
      {900.0, charKey(13), charKey(13), "OFF"},
  };
  for (const IdleCase& c : cases) {
    // One station serves all cases, so state and marker are set afresh; otherwise the third case
    // would begin with the "OFF" left by the second.
    s.station.displayState = "ON";
    s.station.console.moveCursor(10, 10);
    s.station.console.writeText("MARK", true);
    EXPECT_EQ(tokenAfter(seconds(c.waitSeconds), c.key), c.token) << c.waitSeconds;
    EXPECT_EQ(s.station.displayState, c.displayState) << c.waitSeconds;
    bool blanked = s.screen().rowText(10).find("MARK") == std::string::npos;
    EXPECT_EQ(blanked, c.displayState == "OFF") << c.waitSeconds;
  }
}

TEST_F(KeyReaderTest, BlankedScreenShowsNoClockLine) {
  s.sim.clock.setUtcNow(2026, 4, 2, 10, 15, 0);
  EXPECT_EQ(tokenAfter(seconds(500), "x"), "x");
  // Row 1 is included, so a clock line written after the blanking would be caught.
  for (int row = 1; row <= kRows; ++row) EXPECT_EQ(s.screen().rowText(row), std::string(80, ' ')) << row;
}

// The last key comes 549 s after the start, well past 350 s, but only 349 s after Home. An idle
// period counted from the start would return a raw "x".
TEST_F(KeyReaderTest, IgnoredExtendedKeyStartsTheIdlePeriodAgain) {
  int64_t start = s.now();
  s.console().keyAt(start + seconds(200), extendedKey(scan::HOME));
  s.console().keyAt(start + seconds(549), "x");  // 349 s after the Home key
  EXPECT_EQ(getKeyToken(s.station), "X");
  EXPECT_EQ(s.station.displayState, "ON");
}

// 23:58:00 plus 351 s is 00:03:51 on the next day, so a difference of plain times of day would
// turn negative and miss the limit.
TEST_F(KeyReaderTest, WaitAcrossMidnightStillBlanks) {
  s.sim.clock.setUtcNow(2026, 6, 30, 23, 58, 0);
  EXPECT_EQ(tokenAfter(seconds(351), "b"), "b");
  EXPECT_EQ(s.station.displayState, "OFF");
}

TEST_F(KeyReaderTest, ClockLineIsWrittenOnlyWhenTheDateOrTheMinuteChanges) {
  ScreenModel const& screen = s.screen();
  s.sim.clock.setUtcNow(2026, 5, 17, 12, 34, 10);
  tokenAfter(seconds(1), "x");
  // The date fills columns 1 to 10 and the time columns 70 to 78; substr counts from 0, hence 69.
  EXPECT_EQ(screen.rowText(1).substr(0, 10), "05-17-2026");
  EXPECT_EQ(screen.rowText(1).substr(69, 9), "12:34 UTC");

  // Paint over both places: only a real change may write them again.
  s.station.console.moveCursor(1, 1);
  s.station.console.writeText("##########");
  s.station.console.moveCursor(1, 70);
  s.station.console.writeText("#########");
  tokenAfter(seconds(20), "x");  // 12:34:31, same minute
  EXPECT_EQ(screen.rowText(1).substr(0, 10), "##########");
  EXPECT_EQ(screen.rowText(1).substr(69, 9), "#########");

  tokenAfter(seconds(40), "x");  // 12:35:11
  EXPECT_EQ(screen.rowText(1).substr(0, 10), "##########");
  EXPECT_EQ(screen.rowText(1).substr(69, 9), "12:35 UTC");

  // The minute shown is already 12:35, so the date is the only change and must trigger its own
  // rewrite.
  s.sim.clock.setUtcNow(2026, 5, 18, 12, 35, 20);
  tokenAfter(seconds(1), "x");
  EXPECT_EQ(screen.rowText(1).substr(0, 10), "05-18-2026");
}

TEST_F(KeyReaderTest, ClockLineInKeyboardModeLeavesTheCursorInTheWindow) {
  s.station.bottomWindowActive = true;
  s.station.console.setTextWindow(21, 25);
  s.station.console.moveCursor(23, 5);
  updateClockLine(s.station);
  EXPECT_EQ(s.screen().windowTop(), 21);
  EXPECT_EQ(s.screen().windowBottom(), 25);
  // The cursor goes to the window's top left corner, not back to row 23, column 5 where it stood.
  EXPECT_EQ(s.screen().cursorRow(), 21);
  EXPECT_EQ(s.screen().cursorColumn(), 1);
  EXPECT_NE(s.screen().rowText(1).substr(69, 4), "    ");
}

// The start column is (80 - length) / 2, with halves going up in these cases and never below 1:
// length 38 gives 21, 77 gives 1.5 and so 2, and 80 gives 0 and so 1. A full row of 80 must still
// leave the cursor on row 2, not row 3.
TEST_F(KeyReaderTest, PrintCentredStartColumn) {
  const struct {
    size_t length;
    int column;
  } cases[] = {{38, 21}, {30, 25}, {22, 29}, {1, 40}, {77, 2}, {78, 1}, {79, 1}, {80, 1}};
  for (const auto& c : cases) {
    // Without this the 38 x's of the first case would still start at column 21 and be found in
    // place of the 30 that follow.
    s.station.console.clearScreen(ClearScope::FULL);
    printCentred(s.station, std::string(c.length, 'x'));
    std::string row = s.screen().rowText(1);
    EXPECT_EQ(static_cast<int>(row.find('x')) + 1, c.column) << c.length;
    EXPECT_EQ(row.find_last_of('x') - row.find('x') + 1, c.length);
    EXPECT_EQ(s.screen().cursorRow(), 2) << c.length;
    EXPECT_EQ(s.screen().cursorColumn(), 1) << c.length;
  }
}

// The frame is 30 columns wide, from column 25 to 54, with 24 blanks before and 26 after. The text
// written first proves that the banner clears what was there.
TEST_F(KeyReaderTest, BannerIsFiveFramedLinesAndLeavesTheCursorOnRow7) {
  s.station.console.writeText("left over", true);
  showBanner(s.station);
  for (int row = 1; row <= 5; ++row) {
    std::string line = s.screen().rowText(row);
    EXPECT_EQ(line.substr(0, 24), std::string(24, ' ')) << row;
    EXPECT_EQ(line[24], '*') << row;
    EXPECT_EQ(line[53], '*') << row;
    EXPECT_EQ(line.substr(54), std::string(26, ' ')) << row;
  }
  EXPECT_EQ(s.screen().rowText(2).substr(24, 30), "*    TAVRIN MORSE PROGRAM    *");
  EXPECT_NE(s.screen().rowText(3).find("2.0"), std::string::npos);
  EXPECT_EQ(s.screen().rowText(6), std::string(80, ' '));
  EXPECT_EQ(s.screen().cursorRow(), 7);
  EXPECT_EQ(s.screen().cursorColumn(), 1);
}

}  // namespace
}  // namespace tavrin
