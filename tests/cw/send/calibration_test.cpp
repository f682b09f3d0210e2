// Speed calibration on the simulated platform, where the cost of each port
// write is set by the test: the machine's overhead is known, so the value the
// calibration settles on can be checked against it.

#include "cw/send/calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "cw/send/keying.h"
#include "support/sim_station.h"

namespace tavrin {
namespace {

using testing::SimStation;

// A port whose writes take virtual time: `everyWrite` each, and `firstWrite`
// once more for the first one.
class CostlyPort : public SimulatedPort {
 public:
  CostlyPort(SimClock& clock, int64_t everyWrite, int64_t firstWrite)
      : SimulatedPort(clock), clock_(clock), everyWrite_(everyWrite), firstWrite_(firstWrite) {
    recordWrites(true);
  }
  void writeRegister(int address, int value) override {
    SimulatedPort::writeRegister(address, value);
    clock_.advance(everyWrite_ + firstWrite_);
    firstWrite_ = 0;
  }

 private:
  SimClock& clock_;
  int64_t everyWrite_;
  int64_t firstWrite_;
};

// The cases below measure the wide spacing's word against its 2 seconds (51
// units at 30 WPM); StandardSpacing... measures the standard one.
struct CalibratingStation {
  explicit CalibratingStation(int64_t everyWrite = 0, int64_t firstWrite = 0, Spacing spacing = Spacing::WIDE) {
    s.startUp();
    s.station.spacing = spacing;
    auto owned = std::make_unique<CostlyPort>(s.sim.clock, everyWrite, firstWrite);
    port = owned.get();
    s.station.devices.replacePort(std::move(owned));
    s.station.config.speedWpm = 18;
    s.station.config.portAddress = 888;
    s.station.config.loopsPerSecond = 6000;
  }
  std::string row(int n) const {
    std::string text = s.screen().rowText(n);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // How long "PARIS" takes to send at 30 WPM with the current loopsPerSecond.
  int64_t parisMicros() {
    float speed = s.station.config.speedWpm;
    s.station.config.speedWpm = 30;
    computeTiming(s.station);
    int64_t t0 = s.now();
    std::string text = "PARIS";
    while (!text.empty())
      if (!sendCharacter(s.station, text)) text.erase(0, 1);
    s.station.config.speedWpm = speed;
    return s.now() - t0;
  }

  SimStation s;
  CostlyPort* port;
};

// "PARIS" is 14 elements, 28 port writes: at 3 ms a write the chain of
// deadlines breaks at every write and the overhead is 84 ms a run.
TEST(CalibrationTest, ConvergesFrom6000AndAbsorbsTheOverhead) {
  CalibratingStation c(3000);
  calibrateSpeed(c.s.station);
  float loops = c.s.station.config.loopsPerSecond;
  // 51 units of INT(loops / 25) steps plus 84 ms fill 2 s within 2 %.
  EXPECT_GT(loops, 919000);
  EXPECT_LT(loops, 958900);
  int64_t paris = c.parisMicros();
  EXPECT_GT(paris, 1960000);
  EXPECT_LT(paris, 2040000);
  // Speed and port as they were; the timing still at 30 WPM for the caller.
  EXPECT_EQ(c.s.station.config.speedWpm, 18);
  EXPECT_EQ(c.s.station.config.portAddress, 888);
}

// Standard spacing: "PARIS" is 46 units, 1.84 s at a true 30 WPM, and the
// calibration settles where it lasts that long.
TEST(CalibrationTest, StandardSpacingSettlesWhereParisTakes46UnitsAtThirty) {
  CalibratingStation c(0, 0, Spacing::STANDARD);
  calibrateSpeed(c.s.station);
  float loops = c.s.station.config.loopsPerSecond;
  // One wait step is one microsecond here: 10^6 within the 2 % window.
  EXPECT_GT(loops, 980000);
  EXPECT_LT(loops, 1020000);
  int64_t paris = c.parisMicros();
  EXPECT_GT(paris, 1840000 * 98 / 100);
  EXPECT_LT(paris, 1840000 * 102 / 100);
}

TEST(CalibrationTest, KeysOnlyTheStatusRegisterAndLeavesTheTimingAt30Wpm) {
  CalibratingStation c;
  c.port->clearWrites();
  calibrateSpeed(c.s.station);
  ASSERT_FALSE(c.port->writes().empty());
  for (const PortWriteRecord& w : c.port->writes()) EXPECT_EQ(w.address, 889);
  EXPECT_EQ(c.s.station.timing.dotLoops, std::floor(c.s.station.config.loopsPerSecond / 25));
  // Without overhead one correction lands inside the window: 6000 / 0.00612.
  EXPECT_EQ(c.s.station.config.loopsPerSecond, 980392);
}

// Stops a calibration in the 3-second wait of a given pass, so that the
// state lines it shows can be read.
struct StopInTheWait {};

TEST(CalibrationTest, ShowsTheRejectedRunBeforeTheNextOne) {
  // A word of 0.5 s at 6000: 51 units of 240 steps plus 28 writes of 17420 µs.
  CalibratingStation c(17420);
  c.s.sim.console.setAbortRoutine([] { throw StopInTheWait{}; });
  c.s.sim.console.abortKeyTrap(true);
  c.s.sim.console.keyAt(c.s.now() + testing::seconds(3 + 0.5 + 1), extendedKey(scan::F1));
  EXPECT_THROW(calibrateSpeed(c.s.station), StopInTheWait);
  // Ratio 0.25: four times the steps, and an error of 75 %.
  EXPECT_EQ(c.s.station.config.loopsPerSecond, 24000);
  // Below the empty line the send buffer leaves in its cleared window.
  EXPECT_EQ(c.row(1), "");
  EXPECT_EQ(c.row(2), std::string(26, ' ') + "CALIBRATING TRANSMIT SPEED");
  EXPECT_EQ(c.row(3), "");
  EXPECT_EQ(c.row(4), "");
  EXPECT_EQ(c.row(5), "Run  1  error =  75  %");
  EXPECT_EQ(c.row(6), "");
}

TEST(CalibrationTest, FirstPassShowsNoRunLine) {
  CalibratingStation c;
  c.s.sim.console.setAbortRoutine([] { throw StopInTheWait{}; });
  c.s.sim.console.abortKeyTrap(true);
  c.s.sim.console.keyAt(c.s.now() + testing::seconds(1), extendedKey(scan::F1));
  EXPECT_THROW(calibrateSpeed(c.s.station), StopInTheWait);
  EXPECT_EQ(c.row(1), std::string(26, ' ') + "CALIBRATING TRANSMIT SPEED");
  for (int row = 2; row <= 6; ++row) EXPECT_EQ(c.row(row), "") << "row " << row;
  EXPECT_EQ(c.port->writes().size(), 0u);
}

TEST(CalibrationTest, SlowRunShowsANegativeError) {
  // A run of 2.0651 s: ratio 1.03255, INT(-325.5) hundredths.
  CalibratingStation c(0, 2065100 - 12240);
  c.s.sim.console.setAbortRoutine([] { throw StopInTheWait{}; });
  c.s.sim.console.abortKeyTrap(true);
  c.s.sim.console.keyAt(c.s.now() + testing::seconds(3 + 2.0651 + 1), extendedKey(scan::F1));
  EXPECT_THROW(calibrateSpeed(c.s.station), StopInTheWait);
  EXPECT_EQ(c.row(5), "Run  1  error = -3.26  %");
}

TEST(CalibrationTest, ARunThatTakesNoTimeCountsAsATenthOfTheWord) {
  // Below 25 steps a second every count is 0: the run takes no time at all.
  CalibratingStation c;
  c.s.station.config.loopsPerSecond = 10;
  c.s.sim.console.setAbortRoutine([] { throw StopInTheWait{}; });
  c.s.sim.console.abortKeyTrap(true);
  c.s.sim.console.keyAt(c.s.now() + testing::seconds(3 + 1), extendedKey(scan::F1));
  EXPECT_THROW(calibrateSpeed(c.s.station), StopInTheWait);
  EXPECT_EQ(c.s.station.config.loopsPerSecond, 100);
  EXPECT_EQ(c.row(5), "Run  1  error =  90  %");
}

TEST(CalibrationTest, ARunThatTakesNoTimeStillConverges) {
  CalibratingStation c;
  c.s.station.config.loopsPerSecond = 10;
  calibrateSpeed(c.s.station);
  int64_t paris = c.parisMicros();
  EXPECT_GT(paris, 1960000);
  EXPECT_LT(paris, 2040000);
}

struct WindowCase {
  const char* name;
  int64_t runMicros;  // how long the first run takes
  bool accepted;
};

class CalibrationWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(CalibrationWindowTest, AcceptsOnlyRunsStrictlyInsideTwoPercent) {
  const WindowCase& c = GetParam();
  // At 6000 the counts of "PARIS" are 12240 µs; the first write adds the rest.
  CalibratingStation station(0, c.runMicros - 12240);
  calibrateSpeed(station.s.station);
  if (c.accepted)
    EXPECT_EQ(station.s.station.config.loopsPerSecond, 6000);
  else
    EXPECT_NE(station.s.station.config.loopsPerSecond, 6000);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, CalibrationWindowTest,
    ::testing::Values(WindowCase{"Exactly196IsRejected", 1960000, false},
                      WindowCase{"JustAbove196IsAccepted", 1960100, true},
                      WindowCase{"TwoSecondsIsAccepted", 2000000, true},
                      WindowCase{"JustBelow204IsAccepted", 2039900, true},
                      WindowCase{"Exactly204IsRejected", 2040000, false},
                      WindowCase{"HalfASecondIsRejected", 500000, false}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

struct MidnightCase {
  const char* name;
  double secondsBeforeMidnight;  // at the start of the calibration
};

class CalibrationMidnightTest : public ::testing::TestWithParam<MidnightCase> {};

TEST_P(CalibrationMidnightTest, MeasuresTheTrueDurationAcrossMidnight) {
  CalibratingStation c;
  double before = GetParam().secondsBeforeMidnight;
  c.s.sim.clock.setUtcNow(2026, 3, 14, 23, 59, 60 - before);
  calibrateSpeed(c.s.station);
  // The same single correction as on any other time of day.
  EXPECT_EQ(c.s.station.config.loopsPerSecond, 980392);
}

INSTANTIATE_TEST_SUITE_P(
    Midnight, CalibrationMidnightTest,
    ::testing::Values(MidnightCase{"DuringTheFirstWait", 1.5},
                      MidnightCase{"DuringTheFirstRun", 3.005},
                      MidnightCase{"DuringTheSecondWait", 4.5},
                      MidnightCase{"DuringTheAcceptedRun", 7.0}),
    [](const ::testing::TestParamInfo<MidnightCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin
