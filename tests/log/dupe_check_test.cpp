// The duplicate check on a new working call, in the operating window.

#include <gtest/gtest.h>

#include "core/station.h"
#include "log/call_list.h"
#include "log/dupe_check.h"
#include "log_fixture.h"

namespace tavrin {
namespace {

using namespace tavrin::testing;

// Each test writes a log, starts a simulated station on it, marks a call as just entered and runs
// checkDuplicate directly. Results are read from the beep count, the screen rows and the station's
// fields. startWithLog has to come first, because it starts the station and prepares the window.
class DuplicateCheck : public ::testing::Test {
 protected:
  void startWithLog(const std::vector<LogRecord>& contacts) {
    // The log must exist before startUp, which takes the calls already worked from it.
    s.folder.write("log.dat", logBytes(contacts));
    s.startUp();
    // The operating window, as keyboard mode sets it up before the check.
    s.console().setTextWindow(21, 25);
    s.console().clearScreen(ClearScope::WINDOW);
  }
  void enterCall(const std::string& call) {
    s.station.dupeCheckCall = call;
    // The working call carries a trailing space and the check's own copy does not: "W1AW " against
    // "W1AW".
    s.station.workingCall = call + " ";
    // checkDuplicate clears this flag and does nothing without it, so it is set again for each
    // call entered.
    s.station.dupeCheckPending = true;
  }
  SimStation s;
};

TEST_F(DuplicateCheck, CallLoggedEarlierBeepsOnceAndListsOldestFirst) {
  startWithLog({{"W1AW", "HIRAM", "NEWINGTON", "CT", "01-02-25", "10:00", "599", "FIRST"},
                contact("K2ABC"),
                {"W1AW", "HIRAM", "NEWINGTON", "CT", "06-07-25", "22:15", "579 559", "SECOND"}});
  enterCall("W1AW");
  checkDuplicate(s.station);
  EXPECT_EQ(s.console().beeps(), 1);
  EXPECT_FALSE(s.station.dupeCheckPending);
  EXPECT_EQ(row(s.screen(), 21), "01-02-25 10:00 W1AW      HIRAM     NEWINGTON, CT           599");
  EXPECT_EQ(row(s.screen(), 22), "06-07-25 22:15 W1AW      HIRAM     NEWINGTON, CT           579 559");
  // Then where it was worked: log.more gives no band here.
  EXPECT_EQ(row(s.screen(), 23), "W1AW worked no band CW 06-07-25");
  EXPECT_EQ(row(s.screen(), 24), "");
  // Only the two contact lines count as results; the "worked" line on row 23 does not.
  EXPECT_EQ(s.station.resultLines, 2);
}

TEST_F(DuplicateCheck, CallCompletedEarlierInThisRunIsFoundAndListedFromTheLog) {
  startWithLog({});
  LogRecord finished = contact("N3XYZ");
  std::FILE* log = std::fopen((s.folder.path() / "log.dat").c_str(), "ab");
  ASSERT_TRUE(appendLogRecord(log, finished));
  std::fclose(log);
  // Appending to the file is not enough: the call list decides whether the call is a duplicate,
  // and log.dat only supplies the lines to show.
  addToCallList(s.station, "N3XYZ");
  enterCall("N3XYZ");
  checkDuplicate(s.station);
  EXPECT_EQ(s.console().beeps(), 1);
  EXPECT_EQ(row(s.screen(), 21), "03-04-26 14:05 N3XYZ     JOHN      DAYTON, OH              579");
}

TEST_F(DuplicateCheck, NewCallShowsNothing) {
  startWithLog({contact("K2ABC")});
  enterCall("W9NEW");
  std::string before = s.screen().dump();
  checkDuplicate(s.station);
  EXPECT_EQ(s.console().beeps(), 0);
  EXPECT_FALSE(s.station.dupeCheckPending);
  EXPECT_EQ(s.screen().dump(), before);
}

// The header is stored as an ordinary record whose call is "CALL", so it matches like a contact.
TEST_F(DuplicateCheck, CallNamedLikeTheHeaderMatchesTheHeaderRecord) {
  startWithLog({contact("K2ABC")});
  enterCall("CALL");
  checkDuplicate(s.station);
  EXPECT_EQ(s.console().beeps(), 1);
  EXPECT_EQ(row(s.screen(), 21), "DATE     TIME  CALL      NAME      CITY, STATE             REPORT");
}

TEST_F(DuplicateCheck, RunsOncePerCallEntered) {
  startWithLog({contact("K2ABC")});
  enterCall("K2ABC");
  checkDuplicate(s.station);
  // With the first listing wiped, an empty row 21 shows that the second check wrote nothing.
  s.console().clearScreen(ClearScope::WINDOW);
  checkDuplicate(s.station);  // the keyboard screen opened again later
  EXPECT_EQ(s.console().beeps(), 1);
  EXPECT_EQ(row(s.screen(), 21), "");
}

TEST_F(DuplicateCheck, LogGoneSinceStartUpIsCreatedAgainAndNothingListed) {
  startWithLog({contact("K2ABC")});
  std::filesystem::remove(s.folder.path() / "log.dat");
  enterCall("K2ABC");
  checkDuplicate(s.station);
  // The beep still comes, since the call is remembered from start-up; only the listing needs the
  // file.
  EXPECT_EQ(s.console().beeps(), 1);
  EXPECT_EQ(row(s.screen(), 21), "");
  EXPECT_EQ(s.folder.read("log.dat"), logBytes({}));
}

struct ResultLineCase {
  LogRecord record;
  std::vector<std::string> rows;
};

// The columns 1, 10, 16, 26, 36 and 60, and a value running into the next
// column, which continues on the next row.
TEST(WriteResultLine, PutsEachValueInItsColumn) {
  // In the last case the 11-character call fills columns 16 to 26, reaching the name's column, so
  // the name moves to the next row.
  const std::vector<ResultLineCase> cases = {
      {{"VE3AAA", "MARY", "", "", "12-31-25", "23:59", "599", "?"},
       {"12-31-25 23:59 VE3AAA    MARY      ,                       599"}},
      {{"K2ABC", "BOB", "SAN FRANCISCO DE ASIS", "CALIFORNIA", "01-01-26", "00:01", "449", "?"},
       {"01-01-26 00:01 K2ABC     BOB       SAN FRANCISCO DE ASIS, CALIFORNIA", "                                                           449"}},
      {{"DL1ABCDEFGH", "?", "?", "?", "01-01-26", "00:01", "?", "?"},
       {"01-01-26 00:01 DL1ABCDEFGH", "                         ?         ?, ?                    ?"}},
  };
  for (const ResultLineCase& c : cases) {
    SimStation s;
    // Starting from 4 shows that a record adds one to the count, giving 5, even when it takes two
    // rows.
    s.station.resultLines = 4;
    writeResultLine(s.station, c.record);
    for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(row(s.screen(), static_cast<int>(i) + 1), c.rows[i]) << c.record.call;
    EXPECT_EQ(row(s.screen(), static_cast<int>(c.rows.size()) + 1), "");
    EXPECT_EQ(s.station.resultLines, 5);
  }
}

}  // namespace
}  // namespace tavrin
