/*
 * Tests the band map as an operator meets it: a test puts spots into the station at virtual times,
 * queues keys with delays, then calls run(), which plays the screens until the keys are used up.
 * The screen, the working call, the beeps and the recorded tuning requests are checked afterwards.
 * Station, spots and recorded requests carry over from one run() to the next within a test, while
 * the screens start again at the main menu. The last test needs no station and checks the
 * zero-beat arithmetic directly.
 */
#include "ui/band_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/screen_flow.h"
#include "core/heard_spot.h"
#include "core/spot_tuning.h"
#include "core/station.h"
#include "ui/keyed_text.h"

namespace tavrin::testing {
namespace {

// Eight heading lines, then one contact of eight lines in the same order. The band is not among
// them; it comes from the companion record below.
const char kLoggedK2xyz[] =
    "CALL\r\nNAME\r\nCITY\r\nSTATE\r\nDATE\r\nTIME\r\nREPORT\r\nNOTES\r\n"
    "K2XYZ\r\nBOB\r\nBOSTON\r\nMA\r\n01-02-26\r\n12:34\r\n599\r\nFB\r\n";
// The number in each tag is the length of the value after it (K2XYZ is 5, 20M is 3), so a changed
// value needs its count changed too.
const char kK2xyzOn20m[] =
    "What each contact of log.dat holds beyond its eight fields\r\n<EOH>\r\n"
    "<LOG_RECORD:1>2 <LOG_CALL:5>K2XYZ <LOG_DATE:8>01-02-26 <LOG_TIME:5>12:34 <BAND:3>20M <EOR>\r\n";

// Makes a spot with a known frequency in kHz and leaves its pitch at the default. Its UTC time is
// the same for every call; how long ago it was heard is given separately, through heard().
Spot spotAt(const std::string& call, double khz, int snr = 20, int wpm = 25, SpotKind kind = SpotKind::Cq) {
  Spot spot;
  spot.call = call;
  spot.dialKnown = true;
  spot.frequencyKhz = khz;
  spot.snrDb = static_cast<float>(snr);
  spot.wpm = wpm;
  spot.kind = kind;
  spot.utcSeconds = 1767450960;  // 14:36 UTC
  return spot;
}

// Keyboard mode with a rig on 20 m, spots heard at virtual times.
class BandMapTest : public ::testing::Test {
 protected:
  BandMapTest()
      : w({}, [](const TempFolder& folder) {
          folder.write("log.dat", kLoggedK2xyz);
          folder.write("log.more", kK2xyzOn20m);
        }) {
    station().menuItem = 13;
    station().rigInUse = true;
    tuneTo("CW", 14020000);
    // Only records the request and leaves the radio reading alone, so a changed reading after a
    // run was put there by the program.
    station().tuneRig = [this](int64_t hertz) { dialMoves.push_back(hertz); };
    station().tuneReception = [this](float hertz) { receptionPitches.push_back(hertz); };
    // The rig answers as its watch reads it, twice a second: never stale.
    station().serviceWhileWaiting = [this] {
      station().radio.update(station().radio.reading());
      // The next call is due half a virtual second on. Feeding back the current reading, not a
      // fixed one, keeps a dial move made during the run.
      return w.now() + millis(500);
    };
  }
  Station& station() { return *w.station; }
  const ScreenModel& screen() { return w.console.screen(); }
  void tuneTo(const std::string& mode, int64_t hertz) {
    RadioReading reading{hertz, "CW", bandForFrequency(hertz), true, ""};
    reading.rigMode = mode;
    station().radio.update(reading);
  }
  // Spots heard `ago` seconds before the keys start.
  void heard(const Spot& spot, double agoSeconds) {
    // The age counts from the clock at this call, not from when a later key is played.
    station().spots.add(spot, w.now() - seconds(agoSeconds));
  }
  void key(int64_t afterMicros, const std::string& k) { w.console.keyAfter(afterMicros, k); }
  void run() {
    // The end of the key script arrives as SimulationEnded, the normal way out here; any other
    // exception still fails the test.
    try {
      tavrin::runScreens(station(), Screen::MAIN_MENU);
    } catch (const SimulationEnded&) {
    }
  }
  // A blank row comes back empty, and substr(1, ...) on an empty string throws instead of
  // comparing unequal.
  std::string rowText(int row) {
    std::string text = screen().rowText(row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  // A band of five: two on 40 m is not shown on 20 m; K2XYZ worked on 20 m.
  void hearTheBand() {
    heard(spotAt("W1AW", 14030.0), 400);
    heard(spotAt("K2XYZ", 14025.3, 23, 25), 120);
    hearTheNewest();
  }
  // Kept apart from hearTheBand() so that a test can run the screens first and add these while
  // they are still recent.
  void hearTheNewest() {
    heard(spotAt("DL1ABC", 14002.1, 9, 32, SpotKind::De), 30);
    heard(spotAt("EA8/OH2ABC", 14047.5, 15, 28), 10);
    heard(spotAt("N3QQ", 7012.5), 5);
  }

  WatchedStation w;
  std::vector<int64_t> dialMoves;
  std::vector<float> receptionPitches;
};

TEST_F(BandMapTest, F10ShowsTheSpotsOfTheBandOverTheMenuAndF10AgainPutsTheMenuBack) {
  heard(spotAt("W1AW", 14030.0), 400);
  heard(spotAt("K2XYZ", 14025.3, 23, 25), 120);
  key(seconds(1), "a");  // keyboard mode drawn and waiting
  run();
  // A copy, because screen() refers to the live model that the next run draws over.
  ScreenModel before = screen();
  hearTheNewest();  // heard in the last minute: bright
  key(seconds(1), extendedKey(scan::F10));
  run();
  expectGoldenScreen(screen(), "band_map_20m");
  // Each run draws the main screen anew: open and close in one.
  key(seconds(1), extendedKey(scan::F10));
  key(seconds(1), extendedKey(scan::F10));
  run();
  for (int row = 2; row <= 19; ++row) EXPECT_TRUE(screen().rowShowsAsIn(before, row)) << row;
  EXPECT_TRUE(dialMoves.empty());
}

TEST_F(BandMapTest, ArrowsMoveTheBarAndEnterWorksTheSpotZeroBeatWithTheDuplicateCheck) {
  hearTheBand();
  // The bar opens on the spot nearest the dial (14020: K2XYZ at 14025.3);
  // down to W1AW and EA8/OH2ABC, up twice back to K2XYZ, the call logged on 20 m.
  key(seconds(1), extendedKey(scan::F10));
  // The third up goes past K2XYZ to DL1ABC at 14002.1, the lowest spot on 20 m, and the last down
  // returns, so both ends of the list are visited.
  for (int arrow : {scan::DOWN, scan::DOWN, scan::UP, scan::UP, scan::UP, scan::DOWN})
    key(millis(300), extendedKey(arrow));
  key(millis(300), "\r");
  run();
  EXPECT_EQ(station().workingCall, "K2XYZ ");
  EXPECT_EQ(w.console.beeps(), 1);
  EXPECT_EQ(rowText(21).substr(0, 20), "01-02-26 12:34 K2XYZ");
  EXPECT_NE(screen().rowText(16).find("K2XYZ"), std::string::npos) << "the legend's working call";
  // Zero beat: a CW rig's dial 800 Hz (the sidetone pitch) below the station.
  EXPECT_EQ(dialMoves, std::vector<int64_t>{14024500});
  // The reception follows to where the retuned rig puts the station: 14025300 - 14024500 = 800 Hz.
  EXPECT_EQ(receptionPitches, std::vector<float>{800});
  EXPECT_EQ(station().radio.reading().frequencyHz, 14024500);
}

TEST_F(BandMapTest, CtrlGWorksTheNextSpotUpFromTheDialAndTurnsBackDownAtTheTop) {
  hearTheBand();
  for (int i = 0; i < 7; ++i) key(seconds(2), "\x07");
  std::vector<std::string> worked;
  // Notes the working call at the moment of tuning, so the list below also requires that the call
  // is set before the rig is moved.
  station().tuneRig = [&](int64_t hertz) {
    dialMoves.push_back(hertz);
    worked.push_back(station().workingCall);
  };
  run();
  // From 14020 the calls climb to EA8/OH2ABC at 14047.5, turn down to DL1ABC at 14002.1, then turn
  // up again. After K2XYZ the dial stands at 14024.5, still below that spot's 14025.3, yet the
  // next one must be W1AW.
  EXPECT_EQ(worked, (std::vector<std::string>{"K2XYZ ", "W1AW ", "EA8/OH2ABC ", "W1AW ", "K2XYZ ", "DL1ABC ",
                                              "K2XYZ "}));
  EXPECT_EQ(w.console.beeps(), 3) << "K2XYZ is a duplicate each time it is worked";
}

TEST_F(BandMapTest, TheStationGoesOnKeyingInFrontOfTheMapAndEscapeClosesIt) {
  hearTheBand();
  key(seconds(1), extendedKey(scan::F10));
  w.console.typeAfter(millis(500), "test", millis(10));
  key(seconds(5), "\x1b");
  key(seconds(1), "e");
  run();
  std::string keyed;
  // The separator makes the split into transmissions part of the comparison, not just the
  // characters keyed.
  for (const Transmission& t : w.keying()) keyed += (keyed.empty() ? "" : " | ") + t.keyed;
  EXPECT_EQ(keyed, expectedKeying(station(), "TEST") + " | " + expectedKeying(station(), "E"));
  EXPECT_EQ(station().workingCall, "");
  EXPECT_EQ(screen().rowText(2).find("BAND MAP"), std::string::npos) << "closed by Escape";
}

TEST_F(BandMapTest, WithoutARigEnterPointsTheReceptionAtTheSpotsPitch) {
  station().tuneRig = nullptr;
  station().rigInUse = false;
  // Replaces the 14020 kHz reading the fixture set, so no dial frequency is left to work from.
  station().radio.update(RadioReading{});
  Spot heardAt;
  heardAt.call = "K9LA";
  heardAt.pitchHz = 650;
  heardAt.snrDb = 12;
  heardAt.wpm = 22;
  heard(heardAt, 3);
  key(seconds(1), extendedKey(scan::F10));
  run();
  EXPECT_EQ(rowText(4).substr(1, 15), "  650 Hz * K9LA");
  key(seconds(1), extendedKey(scan::F10));
  key(seconds(1), "\r");
  run();
  EXPECT_EQ(station().workingCall, "K9LA ");
  // With no dial to move, the reception goes to the spot's own 650 Hz, not to the 800 Hz sidetone
  // pitch.
  EXPECT_EQ(receptionPitches, std::vector<float>{650});
}

TEST_F(BandMapTest, AnEmptyMapSaysWhetherASkimmerIsFillingItAndStartsItAsItOpens) {
  key(seconds(1), extendedKey(scan::F10));
  run();
  EXPECT_EQ(rowText(10).substr(1, 40), "No spots: the skimmer listens to the rec") << "none to start";
  int starts = 0;
  station().wantSpots = [&starts] { ++starts; };
  // Open, close, open: two openings give the two starts expected, and the map is left open for its
  // text to be read.
  key(seconds(1), extendedKey(scan::F10));
  key(seconds(1), extendedKey(scan::F10));
  key(seconds(1), extendedKey(scan::F10));
  run();
  EXPECT_EQ(rowText(10).substr(1, 13), "No spots yet:");
  EXPECT_EQ(starts, 2) << "asked each time the map opens (the skimmer starts once)";
}

// A case gives either spotKhz, with dialKnown true, or pitchHz, with dialKnown false; the other is
// 0.
struct ZeroBeatCase {
  const char* mode;
  int64_t dialHz;
  bool dialKnown;
  double spotKhz;
  float pitchHz;
  int64_t expected;
};

// With a 600 Hz sidetone, CW and the upper-sideband modes put the dial below the station (14025300
// - 600 = 14024700), CWR and the lower-sideband modes above it (7025000 + 600 = 7025600). By pitch
// alone, CW gives 14020000 + 900 - 600 = 14020300 and CWR the mirror image, 14019700.
TEST(ZeroBeatTest, TheDialPutsTheStationAtTheSidetonePitchInEveryMode) {
  const ZeroBeatCase cases[] = {
      {"CW", 14020000, true, 14025.3, 0, 14024700},
      {"CWR", 14020000, true, 14025.3, 0, 14025900},
      {"USB", 14020000, true, 14025.3, 0, 14024700},
      {"PKTUSB", 14020000, true, 14025.3, 0, 14024700},
      {"LSB", 7030000, true, 7025.0, 0, 7025600},
      {"PKTLSB", 7030000, true, 7025.0, 0, 7025600},
      // Heard at a pitch only: a move from the dial as it stands.
      {"CW", 14020000, false, 0, 900, 14020300},
      {"CWR", 14020000, false, 0, 900, 14019700},
  };
  for (const ZeroBeatCase& c : cases) {
    Spot spot;
    spot.call = "K2XYZ";
    spot.dialKnown = c.dialKnown;
    spot.frequencyKhz = c.spotKhz;
    spot.pitchHz = c.pitchHz;
    RadioReading rig{c.dialHz, "CW", bandForFrequency(c.dialHz), true, ""};
    rig.rigMode = c.mode;
    EXPECT_EQ(zeroBeatDialHz(spot, rig, 600), c.expected) << c.mode << " " << c.pitchHz;
  }
  // The fourth field is false here and true in the cases above; the result 0 means there is no
  // dial setting to go to.
  RadioReading named{14020000, "CW", "20M", false, ""};
  EXPECT_EQ(zeroBeatDialHz(spotAt("K2XYZ", 14025.3), named, 600), 0) << "a named dial is not moved";
}

}  // namespace
}  // namespace tavrin::testing
