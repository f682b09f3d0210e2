/*
 * Checks that a problem reaches the operator on the screen with a single beep, and that the screen
 * stays untouched when there is none. One test runs the real screens into a failing capture, while
 * the others call showOperatorReport directly. Telling a report uses it up: pendingReport ends
 * empty, and a port's fault is handed over once.
 */
#include "core/operator_report.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/startup.h"
#include "platform/terminal/console.h"
#include "support/sim_station.h"

namespace tavrin {
namespace {

using testing::millis;
using testing::seconds;

const char* kCalibrated = "888\r\n\"W1AW \"\r\n20\r\n0\r\n800\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"1\"\r\n1000000\r\n";

// Searches from the top and reports the first match. rowFound is written only on a match, so a
// caller's starting value survives a miss.
bool screenShows(const ScreenModel& screen, const std::string& text, int* rowFound = nullptr) {
  for (int r = 1; r <= kRows; ++r)
    if (screen.rowText(r).find(text) != std::string::npos) {
      if (rowFound) *rowFound = r;
      return true;
    }
  return false;
}

// A capture that cannot be written is told in the operating window, with a beep.
TEST(OperatorReport, FailedCaptureIsToldInTheOperatingWindow) {
  testing::SimStation s;
  s.folder.write("cw.dat", kCalibrated);
  // A directory holding the file's name makes opening it for writing fail, which forces the
  // capture error.
  std::filesystem::create_directory(s.folder.path() / "temp.dat");
  s.startUp();
  startOperating(s.station);
  s.station.workingCall = "K2XYZ ";
  s.station.menuItem = 13;
  s.console().keyAfter(seconds(1), extendedKey(scan::F12));
  s.console().setIdleLimit(seconds(2));
  s.runScreens(Screen::MAIN_MENU);
  int row = 0;
  EXPECT_TRUE(screenShows(s.screen(), "K2XYZ not logged", &row)) << s.screen().dumpText();
  // Row 21 is the top of the operating window; the starting value 0 would fail here too.
  EXPECT_GE(row, 21);
  EXPECT_EQ(s.console().beeps(), 1);
  EXPECT_TRUE(s.station.pendingReport.empty());
}

class LosingPort : public PortBackend {
 public:
  void writeRegister(int, int) override {}
  int readRegister(int) override { return 0; }
  std::string describe() const override { return "losing"; }
  std::string takeFault() override {
    std::string fault;
    // Swapping with an empty string returns the fault and clears it in one step, so the second
    // showOperatorReport finds nothing and the beep count stays at 1.
    fault.swap(fault_);
    return fault;
  }
  std::string fault_ = "/dev/ttyUSB0 lost (No such device): the key no longer reaches the transmitter";
};

// A lost device is told once, on the bottom row of whatever screen waits.
TEST(OperatorReport, LostDeviceIsToldOnceOnTheBottomRow) {
  SimPlatform sim;
  Devices devices(sim.clock, std::make_unique<LosingPort>(), std::make_unique<RecordingTone>(sim.clock));
  Station station(sim.console, devices);
  sim.console.setDisplayMode(DisplayMode::GRAPHICS);
  // An arbitrary place away from row 25, to show that the report puts the cursor back.
  sim.console.moveCursor(7, 5);
  showOperatorReport(station);
  showOperatorReport(station);
  EXPECT_EQ(sim.console.beeps(), 1);
  EXPECT_EQ(sim.console.screen().rowText(25).substr(0, 21), "/dev/ttyUSB0 lost (No");
  EXPECT_EQ(sim.console.screen().cursorRow(), 7);
  EXPECT_EQ(sim.console.screen().cursorColumn(), 5);
}

TEST(OperatorReport, NothingToTellChangesNothing) {
  testing::SimStation s;
  s.console().setDisplayMode(DisplayMode::GRAPHICS);
  // Taken after the mode switch, so that only the report itself could make a difference.
  const std::string before = s.screen().dump();
  showOperatorReport(s.station);
  EXPECT_EQ(s.screen().dump(), before);
  EXPECT_EQ(s.console().beeps(), 0);
}

}  // namespace
}  // namespace tavrin
