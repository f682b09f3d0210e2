// The state, date and DX searches page their results as the notes search
// does: a pause after every 20 lines, a cleared screen, the rest, and the
// final pause unchanged.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/station.h"
#include "log/log_menu.h"
#include "log_fixture.h"

namespace tavrin {
namespace {

using namespace tavrin::testing;

struct PagedSearchCase {
  const char* name;
  Screen (*search)(Station&);
  const char* answer;  // what the operator types at the prompt ("" for none)
  int headerRows;      // rows above the first result line
};

// 25 matches for each search among contacts that match none: 25 contacts in
// OH on one date, and 24 DX contacts (the header record is the DX search's
// first line).
std::vector<LogRecord> logWithTwentyFiveMatches() {
  std::vector<LogRecord> log;
  for (int i = 1; i <= 25; ++i) {
    log.push_back(contact(numbered("K", i, "AA"), "OH", "05-06-25"));
    log.push_back(contact(numbered("N", i, "ZZ"), "NY", "07-08-25"));
    if (i <= 24) log.push_back(contact(numbered("G", i, "DX"), "ENGLAND", "09-10-25"));
  }
  return log;
}

class PagedSearchTest : public ::testing::TestWithParam<PagedSearchCase> {
 protected:
  PagedSearchTest() {
    s.folder.write("log.dat", logBytes(logWithTwentyFiveMatches()));
    s.startUp();
    if (*GetParam().answer) s.console().typeAfter(millis(200), std::string(GetParam().answer) + "\r");
  }
  void runSearch() {
    try {
      GetParam().search(s.station);
    } catch (const SimulationEnded&) {
    }
  }
  SimStation s;
};

TEST_P(PagedSearchTest, PausesAfterTwentyLinesThenShowsTheRest) {
  const PagedSearchCase& c = GetParam();
  runSearch();
  // Twenty lines, an empty line, the pause.
  const int last = c.headerRows + 20;
  EXPECT_NE(row(s.screen(), c.headerRows + 1), "");
  EXPECT_NE(row(s.screen(), last).find(" 14:05 "), std::string::npos) << row(s.screen(), last);
  EXPECT_EQ(row(s.screen(), last + 1), "");
  EXPECT_EQ(row(s.screen(), last + 2), "                          Hit any key to continue....");
  EXPECT_EQ(s.station.resultLines, 20) << "waiting in the pause";
}

TEST_P(PagedSearchTest, AfterTheKeyTheScreenIsClearedAndTheLastFiveEndWithTheFinalPause) {
  s.console().typeAfter(millis(200), "x");
  runSearch();
  for (int r = 1; r <= 5; ++r) EXPECT_NE(row(s.screen(), r), "") << "row " << r;
  EXPECT_EQ(row(s.screen(), 6), "");
  EXPECT_EQ(row(s.screen(), 7), "                            Hit any key to exit....");
  EXPECT_EQ(row(s.screen(), 8), "");
}

// The column header of the state and DX searches and its empty row stand
// above the first result line.
INSTANTIATE_TEST_SUITE_P(
    LogScreens, PagedSearchTest,
    ::testing::Values(PagedSearchCase{"State", searchByState, "oh", 2},
                      PagedSearchCase{"Date", searchByDate, "05-06-25", 0},
                      PagedSearchCase{"Dx", searchDx, "", 2}),
    [](const ::testing::TestParamInfo<PagedSearchCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin
