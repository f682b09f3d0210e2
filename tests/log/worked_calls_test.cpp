/*
 * Checks which calls count as worked before, and on which bands, from finished contacts in
 * log.dat, their bands in log.more, and a contact captured but not yet finished. The answers come
 * from workedBefore, asked after refreshWorkedCalls has run on the station's present state.
 */
#include "log/worked_calls.h"

#include <gtest/gtest.h>

#include "core/station.h"
#include "log/capture.h"
#include "log/log_fixture.h"

namespace tavrin::testing {
namespace {

TEST(WorkedCallsTest, PerBandWhereTheContactNamesItsBandOnEveryBandWhereItDoesNot) {
  SimStation s;
  s.folder.write("log.dat", logBytes({contact("K1ABC"), contact("K2XYZ"), contact("K1ABC", "MA", "03-05-26")}));
  // Record numbers count log.dat's header as 1, so 2 and 4 are the two K1ABC contacts. K2XYZ,
  // record 3, gets no entry and so has no band.
  s.folder.write("log.more",
                 "What each contact of log.dat holds beyond its eight fields\r\n<EOH>\r\n"
                 "<LOG_RECORD:1>2 <LOG_CALL:5>K1ABC <LOG_DATE:8>03-04-26 <LOG_TIME:5>14:05 <BAND:3>20m <EOR>\r\n"
                 "<LOG_RECORD:1>4 <LOG_CALL:5>K1ABC <LOG_DATE:8>03-05-26 <LOG_TIME:5>14:05 <BAND:3>15M <EOR>\r\n");
  s.startUp();
  // Captured and not yet finished: worked too, on the band the radio gave.
  s.station.workingCall = "N3ABC ";
  s.station.qsoDate = "03-06-26";
  s.station.qsoTime = "10:00";
  s.station.radio.update({7030000, "CW", "40M", true, ""});
  captureContact(s.station);
  refreshWorkedCalls(s.station);
  struct Case {
    const char* call;
    const char* band;
    bool worked;
  };
  // An empty band asks about the call on whatever band. K1ABC was logged on 20m and 15M, so 40M is
  // false; the lower-case 20m still answers to 20M.
  const Case cases[] = {
      {"K1ABC", "20M", true}, {"K1ABC", "15M", true}, {"K1ABC", "40M", false}, {"K1ABC", "", true},
      {"K2XYZ", "40M", true}, {"K2XYZ", "", true},     {"N3ABC", "40M", true},  {"N3ABC", "20M", false},
      {"W1AW", "", false},    {"W1AW", "20M", false},  {"CALL", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(workedBefore(s.station, c.call, c.band), c.worked) << c.call << " " << c.band;

  // A contact finished into the log later in the run is seen at the next refresh.
  s.folder.write("log.dat", logBytes({contact("K1ABC"), contact("K2XYZ"), contact("K1ABC", "MA", "03-05-26"),
                                      contact("W1AW")}));
  s.station.callList.callCount += 1;
  refreshWorkedCalls(s.station);
  // W1AW is record 5, which log.more does not mention, so it counts on 20M too.
  EXPECT_TRUE(workedBefore(s.station, "W1AW", "20M"));
}

}  // namespace
}  // namespace tavrin::testing
