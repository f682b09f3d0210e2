#include "app/screen_flow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/config.h"
#include "app/startup.h"
#include "core/station.h"
#include "platform/setup/sim_platform.h"
#include "support/sim_station.h"

namespace tavrin {
namespace {

// A simulated console that notes how deep the stack is each time a screen
// waits for a key.  A screen flow built as nested calls would sink deeper
// with every screen change.
class StackProbeConsole : public SimConsole {
 public:
  using SimConsole::SimConsole;
  void present() override {
    SimConsole::present();
    auto depth = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (waits_ == 0 || depth < lowest_) lowest_ = depth;
    if (waits_ == 0 || depth > highest_) highest_ = depth;
    ++waits_;
  }
  uintptr_t lowest_ = 0, highest_ = 0;
  uint64_t waits_ = 0;
};

TEST(ScreenFlow, AHundredThousandScreenChangesKeepTheStackWhereItWas) {
  testing::TempFolder folder;
  SimClock clock;
  StackProbeConsole console(clock);
  Devices devices(clock, std::make_unique<SimulatedPort>(clock), std::make_unique<RecordingTone>(clock));
  Station station(console, devices);
  station.folder = folder.path();
  StationConfig measured;
  measured.loopsPerSecond = 250000;
  folder.write("cw.dat", configFileText(measured));
  startUp(station, {});
  finishStartUp(station);  // the call list, which the first screen wait would read
  station.menuItem = 1;

  // Around blocks 1, 2 and 5, toggling the sidetone (a full redraw) on the way:
  // twelve screen changes for every five keys.
  const int kScan[] = {scan::RIGHT, scan::DOWN, 0, scan::UP, scan::LEFT};
  constexpr uint64_t kChanges = 100000;
  int64_t at = clock.monotonicMicros();
  for (uint64_t changes = 0; changes < kChanges + 12; changes += 12)
    for (int code : kScan) console.keyAt(at += 1000, code ? extendedKey(code) : std::string("\r"));

  uint64_t count = runScreens(station, Screen::MAIN_MENU, kChanges);
  EXPECT_EQ(count, kChanges);
  EXPECT_GT(console.waits_, kChanges / 3);
  EXPECT_EQ(console.highest_ - console.lowest_, 0u) << "the stack moved between screen waits";
  EXPECT_TRUE(station.menuItem == 1 || station.menuItem == 2 || station.menuItem == 5);
}

// The road of one contact through the loop: Enter on the Working block, the
// call, keyboard mode at once, and an arrow key back to the menu's navigation.
TEST(ScreenFlow, WorkingCallLeadsIntoKeyboardModeAndAnArrowLeadsBack) {
  testing::SimStation s;
  StationConfig measured;
  measured.loopsPerSecond = 250000;
  s.folder.write("cw.dat", configFileText(measured));
  s.startUp();
  s.console().keyAfter(testing::millis(100), "\r");
  s.console().typeAfter(testing::millis(100), "k1abc\r");
  s.console().keyAfter(testing::seconds(1), extendedKey(scan::UP));
  s.runScreens(Screen::START_OPERATING);

  EXPECT_EQ(s.station.workingCall, "K1ABC ");
  EXPECT_EQ(s.station.menuItem, 10);
  EXPECT_FALSE(s.station.bottomWindowActive);
  EXPECT_EQ(s.screen().windowTop(), 1);
  EXPECT_TRUE(s.screen().cell(10, 3).inverted);
  EXPECT_FALSE(s.screen().cell(12, 8).inverted);   // Keyboard block let go
  EXPECT_FALSE(s.screen().cell(14, 4).inverted);   // the legend is back in normal video
  EXPECT_NE(s.screen().rowText(12).find("K1ABC"), std::string::npos);
}

TEST(ScreenFlow, RunStopsAtTheEnd) {
  testing::SimStation s;
  s.startUp();
  EXPECT_EQ(runScreens(s.station, Screen::QUIT), 1u);
  EXPECT_EQ(runScreens(s.station, Screen::END), 0u);
}

}  // namespace
}  // namespace tavrin
