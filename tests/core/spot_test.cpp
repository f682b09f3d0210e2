// The spot line other programs read: fixed columns, whatever the fields hold.

#include "core/spot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tavrin {
namespace {

// Leaves 54960 s after whole days, which is 15 h 16 min, hence the 1516Z expected below.
constexpr int64_t k1516Z = 1798989360;  // 2027-01-03 15:16 UTC

// The pitch is set even though the dial is known, so a line showing 612 in place of the dial
// frequency would be caught.
Spot spotOf(std::string call, double khz) {
  Spot spot;
  spot.call = std::move(call);
  spot.dialKnown = true;
  spot.frequencyKhz = khz;
  spot.pitchHz = 612;
  spot.snrDb = 23;
  spot.wpm = 25;
  spot.utcSeconds = k1516Z;
  return spot;
}

// What a logger takes from the line: the frequency read from column 16, the
// call from column 26 to the next blank, the time from column 70.
struct ReadBack {
  double frequency;
  std::string call;
  std::string time;
};

// Columns count from 0. atof skips the blanks before the number and stops at the one after it, so
// a spotter field running past column 15 would spoil the frequency.
ReadBack readAsALoggerDoes(const std::string& line) {
  ReadBack read;
  read.frequency = std::atof(line.c_str() + 16);
  read.call = line.substr(26, line.find(' ', 26) - 26);
  read.time = line.substr(70, 5);
  return read;
}

TEST(SpotLineTest, HoldsItsFieldsInTheColumnsLoggersRead) {
  std::string line = spotLine(spotOf("K2XYZ", 14025.3), "K1ABC");
  // The frequency ends in column 23, the call starts in 26 and the time fills 70 to 74, which
  // makes 75 characters.
  EXPECT_EQ(line, "DX de K1ABC-#:   14025.3  K2XYZ         23 dB  25 WPM  CQ             1516Z");
  ReadBack read = readAsALoggerDoes(line);
  EXPECT_DOUBLE_EQ(read.frequency, 14025.3);
  EXPECT_EQ(read.call, "K2XYZ");
  EXPECT_EQ(read.time, "1516Z");
}

struct ColumnCase {
  const char* name;
  std::string spotter;
  Spot spot;
  double frequency;
  std::string call;
};

class SpotLineColumnsTest : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(SpotLineColumnsTest, NoFieldMovesAnother) {
  const ColumnCase& c = GetParam();
  std::string line = spotLine(c.spot, c.spotter);
  // Stops the test on a wrong length, because the reader below uses fixed offsets and substr(70)
  // throws on a line shorter than that.
  ASSERT_EQ(line.size(), 75u) << line;
  EXPECT_EQ(line.substr(0, 6), "DX de ");
  EXPECT_NE(line.find("-#:"), std::string::npos) << line;
  ReadBack read = readAsALoggerDoes(line);
  EXPECT_NEAR(read.frequency, c.frequency, 0.05) << line;
  EXPECT_EQ(read.call, c.call) << line;
  EXPECT_EQ(read.time, "1516Z") << line;
}

// The frequency is 0 here, so the 612 expected in its column can only come from the pitch.
Spot withoutDial() {
  Spot spot = spotOf("W1AW", 0);
  spot.dialKnown = false;
  return spot;
}

Spot deAt(double khz) {
  Spot spot = spotOf("EA8/OH2ABC", khz);
  spot.kind = SpotKind::De;
  spot.snrDb = -6;
  return spot;
}

// Each case strains one field. The long spotter would need 6 + 11 + 3 = 20 characters with its
// "-#:", more than the 16 before the frequency, so it has to be cut. 10368100.4 loses its decimal
// to fit columns 16 to 23, and the longest call keeps 12 characters, leaving a blank after it for
// the reader to stop at.
INSTANTIATE_TEST_SUITE_P(
    Fields, SpotLineColumnsTest,
    ::testing::Values(ColumnCase{"LongSpotterCall", "VE3/K2XYZ/P", spotOf("K2XYZ", 7018.2), 7018.2, "K2XYZ"},
                      ColumnCase{"EmptySpotterCall", "", spotOf("K2XYZ", 1825.0), 1825.0, "K2XYZ"},
                      ColumnCase{"NoDialShowsThePitch", "K1ABC", withoutDial(), 612, "W1AW"},
                      ColumnCase{"PortableCallAndDe", "K1ABC", deAt(144050.1), 144050.1, "EA8/OH2ABC"},
                      ColumnCase{"DialAboveTenGigahertz", "K1ABC", spotOf("K2XYZ", 10368100.4), 10368100,
                                 "K2XYZ"},
                      ColumnCase{"CallTooLongForItsColumns", "K1ABC", spotOf("VP2E/K2XYZABCD/P", 14000.0), 14000.0,
                                 "VP2E/K2XYZAB"}),
    [](const ::testing::TestParamInfo<ColumnCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin
