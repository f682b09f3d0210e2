// The log menu, the searches and the state totals, as the operator sees them.

#include <gtest/gtest.h>

#include "core/station.h"
#include "log/log_menu.h"
#include "log_fixture.h"

namespace tavrin {
namespace {

using namespace tavrin::testing;

class LogScreens : public ::testing::Test {
 protected:
  void startWithLog(const std::vector<LogRecord>& contacts) {
    s.folder.write("log.dat", logBytes(contacts));
    s.startUp();
  }
  void type(const std::string& text) { s.console().typeAfter(millis(200), text); }
  // Runs one screen function by itself; false when it was still waiting for a key.
  bool runOne(Screen (*screen)(Station&), Screen& next) {
    try {
      next = screen(s.station);
      return true;
    } catch (const SimulationEnded&) {
      return false;
    }
  }
  SimStation s;
};

std::vector<LogRecord> mixedLog() {
  return {
      {"W1AW", "HIRAM", "NEWINGTON", "CT", "01-02-25", "10:00", "599", "FIRST QSO"},
      {"K2ABC", "BOB", "ALBANY", "NY", "01-02-25", "11:30", "579", "?"},
      {"W1AW", "HIRAM", "NEWINGTON", "CT", "03-04-25", "18:45", "589", "SECOND"},
      {"G3XYZ", "NIGEL", "LEEDS", "ENGLAND", "03-04-25", "19:00", "559", "DX"},
      {"K8OHO", "ANN", "DAYTON", "oh", "04-05-25", "20:00", "599", "?"},
      {"N8CDE", "CARL", "AKRON", "OH", "04-05-25", "20:10", "569", "?"},
      {"W1AW", "HIRAM", "NEWINGTON", "CT", "05-06-25", "01:02", "599 599", "THIRD"},
      {"JA1AAA", "KENJI", "TOKYO", "JAPAN", "05-06-25", "02:00", "449", "?"},
  };
}

TEST_F(LogScreens, LogMenuIgnoresUnassignedKeys) {
  startWithLog({});
  type("9");
  type("x");
  Screen next;
  EXPECT_FALSE(runOne(logMenu, next));
  expectGoldenScreen(s.screen(), "log_menu");
}

TEST_F(LogScreens, LogMenuKeysLeadToTheirScreens) {
  const std::vector<std::pair<const char*, Screen>> keys = {
      {"1", Screen::SEARCH_BY_CALL}, {"2", Screen::SEARCH_BY_STATE}, {"3", Screen::SEARCH_BY_DATE},
      {"4", Screen::SEARCH_DX},      {"5", Screen::SEARCH_NOTES},    {"7", Screen::STATE_TOTALS},
      {"6", Screen::PRINT_LOG},      {"8", Screen::FINISH_ENTRIES}, {"0", Screen::MAIN_MENU}};
  startWithLog({});
  for (const auto& [key, screen] : keys) {
    type("9");
    type(key);
    Screen next = Screen::END;
    ASSERT_TRUE(runOne(logMenu, next)) << key;
    EXPECT_EQ(next, screen) << key;
  }
}

TEST_F(LogScreens, SearchByCallWithThreeMatches) {
  startWithLog(mixedLog());
  type("w1aw\r");
  Screen next;
  EXPECT_FALSE(runOne(searchByCall, next));  // waits in the pager
  EXPECT_EQ(s.console().beeps(), 3);
  expectGoldenScreen(s.screen(), "log_search_call");
}

TEST_F(LogScreens, SearchByCallAsksAgainThenLeavesOnAnEmptyAnswer) {
  startWithLog(mixedLog());
  type("k2abc\r");
  type("x");  // the pager
  type("nobody\r");
  type("\r");
  s.runScreens(Screen::SEARCH_BY_CALL);
  EXPECT_EQ(s.console().beeps(), 1);
  EXPECT_EQ(row(s.screen(), 7), "                              LOG SEARCH OPTIONS:");
  EXPECT_EQ(s.station.resultLines, 0);
}

TEST_F(LogScreens, SearchByStateInLowerCase) {
  startWithLog(mixedLog());
  type("oh\r");
  Screen next;
  EXPECT_FALSE(runOne(searchByState, next));
  expectGoldenScreen(s.screen(), "log_search_state");
}

TEST_F(LogScreens, SearchByDateTakesTheTextAsTyped) {
  startWithLog(mixedLog());
  type("03-04-25\r");
  Screen next;
  EXPECT_FALSE(runOne(searchByDate, next));
  EXPECT_EQ(row(s.screen(), 1), "03-04-25 18:45 W1AW      HIRAM     NEWINGTON, CT           589");
  EXPECT_EQ(row(s.screen(), 2), "03-04-25 19:00 G3XYZ     NIGEL     LEEDS, ENGLAND          559");
  EXPECT_EQ(row(s.screen(), 4), "                            Hit any key to exit....");
}

TEST_F(LogScreens, DxSearchListsTheHeaderRecordFirst) {
  startWithLog(mixedLog());
  type("x");
  Screen next = Screen::END;
  EXPECT_TRUE(runOne(searchDx, next));
  EXPECT_EQ(next, Screen::LOG_MENU);
  expectGoldenScreen(s.screen(), "log_search_dx");
}

std::vector<LogRecord> notesLog(int matches) {
  std::vector<LogRecord> log;
  for (int i = 1; i <= matches; ++i) {
    log.push_back(contact(numbered("K", i, "AA"), "OH", "05-06-25", "CONTEST"));
    log.push_back(contact(numbered("N", i, "ZZ"), "OH", "05-06-25", "RAGCHEW"));
  }
  return log;
}

TEST_F(LogScreens, NotesSearchPausesAfterTheTwentiethLine) {
  startWithLog(notesLog(25));
  type("test\r");
  Screen next;
  EXPECT_FALSE(runOne(searchNotes, next));
  expectGoldenScreen(s.screen(), "log_search_notes_pause");

  SimStation later;
  later.folder.write("log.dat", logBytes(notesLog(25)));
  later.startUp();
  later.console().typeAfter(millis(200), "test\r");
  later.console().typeAfter(millis(200), "x");
  try {
    searchNotes(later.station);
  } catch (const SimulationEnded&) {
  }
  expectGoldenScreen(later.screen(), "log_search_notes_end");
}

// A record shown once for each place its notes hold the text.
TEST_F(LogScreens, NotesSearchCountsARecordOncePerOccurrence) {
  std::vector<LogRecord> log = notesLog(19);
  log.insert(log.begin() + 3, contact("W9OVR", "IL", "06-07-25", "AAAA"));
  log.push_back(contact("W9TWO", "IL", "06-07-25", "FRONT ONTARIO"));
  startWithLog(log);
  type("aaa\r");  // overlapping occurrences: twice in AAAA
  Screen next;
  EXPECT_FALSE(runOne(searchNotes, next));
  EXPECT_EQ(row(s.screen(), 3), "06-07-25 14:05 W9OVR     JOHN      DAYTON, IL              579");
  EXPECT_EQ(row(s.screen(), 4), "06-07-25 14:05 W9OVR     JOHN      DAYTON, IL              579");
  EXPECT_EQ(row(s.screen(), 5), "");

  // 19 CONTEST lines, then W9TWO twice: the pause comes after the 20th line,
  // the first of W9TWO's two, and the second goes on the next page.
  type("ont\r");
  EXPECT_FALSE(runOne(searchNotes, next));
  EXPECT_EQ(s.station.resultLines, 20);
  EXPECT_EQ(row(s.screen(), 21), "05-06-25 14:05 K19AA     JOHN      DAYTON, OH              579");
  EXPECT_EQ(row(s.screen(), 22), "06-07-25 14:05 W9TWO     JOHN      DAYTON, IL              579");
  EXPECT_EQ(row(s.screen(), 24), "                          Hit any key to continue....");
}

struct PagerCase {
  const char* name;
  std::vector<int> matchesPerRecord;  // how often each record's notes hold the text
  std::vector<std::string> keys;      // one at each prompt, in order
  bool ended;                         // the search gave way to the log menu
  int linesOnLastPage;                // result lines on the screen at the end
  const char* lastPrompt;             // the prompt the screen ends with
};

class PagerTest : public ::testing::TestWithParam<PagerCase> {};

// Every 20 lines a pause, whatever record they come from, on every page;
// Escape or F10 at a prompt ends the listing for the log menu.
TEST_P(PagerTest, PausesAfterEveryTwentyLinesAndStopsOnEscapeOrF10) {
  const PagerCase& c = GetParam();
  SimStation s;
  std::vector<LogRecord> log;
  int n = 0;
  for (int matches : c.matchesPerRecord) {
    std::string notes;
    for (int i = 0; i < matches; ++i) notes += "QSL ";
    log.push_back(contact(numbered("K", ++n, "AA"), "OH", "05-06-25", notes.empty() ? "?" : notes));
  }
  s.folder.write("log.dat", logBytes(log));
  s.startUp();
  s.console().typeAfter(millis(200), "qsl\r");
  for (const std::string& key : c.keys) s.console().keyAfter(millis(200), key);
  Screen next = Screen::END;
  bool returned = true;
  try {
    next = searchNotes(s.station);
  } catch (const SimulationEnded&) {
    returned = false;  // waiting at a prompt, or asking for the next text
  }
  EXPECT_EQ(returned && next == Screen::LOG_MENU, c.ended);
  int lines = 0;
  std::string prompt;
  for (int r = 1; r <= kRows; ++r) {
    std::string text = row(s.screen(), r);
    if (text.compare(0, 8, "05-06-25") == 0) ++lines;
    if (text.find("Hit any key") != std::string::npos) prompt = text.substr(text.find("Hit"));
  }
  EXPECT_EQ(lines, c.linesOnLastPage);
  EXPECT_EQ(prompt, c.lastPrompt);
}

const std::string kEscapeKey = "\x1b";
const std::string kF10Key = extendedKey(scan::F10);

const PagerCase kPagerCases[] = {
    // One contact whose notes hold the text 30 times: 20, a pause, then 10.
    {"ThirtyInOneRecord", {30}, {"x"}, false, 10, "Hit any key to exit...."},
    {"ThirtyInOneRecordFirstPage", {30}, {}, false, 20, "Hit any key to continue...."},
    // Seven records of seven: the count passes 20 and 40 inside records, and
    // each page pauses all the same.
    {"LaterPagesPauseToo", {7, 7, 7, 7, 7, 7, 7}, {"x"}, false, 20, "Hit any key to continue...."},
    {"LastOfThreePages", {7, 7, 7, 7, 7, 7, 7}, {"x", "x"}, false, 9, "Hit any key to exit...."},
    {"FewerThanAPage", {3, 0, 4}, {}, false, 7, "Hit any key to exit...."},
    // Escape or F10 at a pause: no further line, the log menu next.
    {"EscapeEndsTheListing", {30}, {kEscapeKey}, true, 20, "Hit any key to continue...."},
    {"F10EndsTheListing", {7, 7, 7, 7, 7, 7, 7}, {"x", kF10Key}, true, 20, "Hit any key to continue...."},
    {"EscapeAtTheLastPage", {30}, {"x", kEscapeKey}, true, 10, "Hit any key to exit...."},
};

INSTANTIATE_TEST_SUITE_P(Notes, PagerTest, ::testing::ValuesIn(kPagerCases),
                         [](const ::testing::TestParamInfo<PagerCase>& info) { return std::string(info.param.name); });

TEST_F(LogScreens, StateTotalsCountTwoOhioContacts) {
  startWithLog({contact("K8AAA", "OH"), contact("N8BBB", "OH"), contact("K6HI", "HI")});
  Screen next;
  EXPECT_FALSE(runOne(stateTotals, next));
  expectGoldenScreen(s.screen(), "log_state_totals");
  EXPECT_EQ(s.station.stateTable[34].code, "OH");
  EXPECT_EQ(s.station.stateTable[34].stateCount, 2);
}

TEST_F(LogScreens, StateTotalsOfAHeaderOnlyLog) {
  startWithLog({});
  type("x");
  Screen next = Screen::END;
  s.console().setIdleLimit(seconds(1));
  EXPECT_TRUE(runOne(stateTotals, next));
  EXPECT_EQ(next, Screen::LOG_MENU);
  expectGoldenScreen(s.screen(), "log_state_totals_empty");
}

TEST_F(LogScreens, StateTotalsStartFromZeroEachTime) {
  startWithLog({contact("K8AAA", "OH")});
  type("x");
  type("x");
  Screen next;
  ASSERT_TRUE(runOne(stateTotals, next));
  ASSERT_TRUE(runOne(stateTotals, next));
  EXPECT_EQ(s.station.stateTable[34].stateCount, 1);
}

}  // namespace
}  // namespace tavrin
