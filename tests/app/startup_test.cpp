/*
 * Runs start-up against a simulated station in a temporary folder and checks the files, port
 * writes and station fields that result. The first group covers missing, empty and unreadable
 * logs, the port levels, the AUTO word and the late reading of the call list. The second calls
 * startOperating, which measures the loop rate or goes straight to the menu, depending on the rate
 * in the configuration.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/config.h"
#include "log/call_list.h"
#include "support/sim_station.h"

namespace tavrin {
namespace {

const std::string kHeader = "CALL\r\nNAME\r\nCITY\r\nSTATE\r\nDATE\r\nTIME\r\nREPORT\r\nNOTES\r\n";

// Ten configuration items in file order, with a speed of 20 and a loop rate of 1000000. Any rate
// other than 6000 counts as measured, so startOperating does not calibrate.
std::string calibratedConfig(int port = 888) {
  return std::to_string(port) + "\r\n\"W1AW \"\r\n20\r\n0\r\n800\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"1\"\r\n1000000\r\n";
}

TEST(StartUp, FirstStartInAnEmptyFolder) {
  testing::SimStation s;
  s.startUp();
  EXPECT_EQ(s.folder.read("log.dat"), kHeader);
  EXPECT_FALSE(s.folder.exists("cw.dat"));
  const CallList& list = s.station.callList;
  // The log holds just its new header, whose first line "CALL" is taken as a call like any other.
  EXPECT_EQ(list.callCount, 1);
  // One call and 101 slots filled with "*"; the empty log in the next test gives the 101 alone.
  ASSERT_EQ(list.slots.size(), 102u);
  EXPECT_EQ(list.slots[0], "CALL");
  for (size_t i = 1; i < list.slots.size(); ++i) EXPECT_EQ(list.slots[i], "*");
  EXPECT_EQ(s.station.config.loopsPerSecond, 6000);
  // The table starts at the blank, character 32, so "A", character 65, is at index 33.
  EXPECT_EQ(s.station.morseTable[33], ".-");  // "A"
  // Index 14 is the last of the fifteen menu blocks.
  EXPECT_EQ(s.station.menuBlockX[14], 223);
  EXPECT_EQ(s.station.menuBlockY[14], 97);
}

TEST(StartUp, EmptyLogGivesNoCalls) {
  testing::SimStation s;
  s.folder.write("log.dat", "");
  s.startUp();
  // An existing empty log stays empty; the header is written only when the file is missing.
  EXPECT_EQ(s.folder.read("log.dat"), "");
  EXPECT_EQ(s.station.callList.callCount, 0);
  ASSERT_EQ(s.station.callList.slots.size(), 101u);
  EXPECT_EQ(s.station.callList.slots[0], "*");
}

// A log that is there but cannot be read gives no calls, and nothing is written over it.
TEST(StartUp, UnreadableLogGivesNoCallsAndIsLeftAlone) {
  testing::SimStation s;
  // A folder of that name exists but cannot be read as a file.
  std::filesystem::create_directory(s.folder.path() / "log.dat");
  s.startUp();
  EXPECT_EQ(s.station.callList.callCount, 0);
  EXPECT_EQ(s.station.callList.slots.size(), 101u);
  EXPECT_TRUE(std::filesystem::is_directory(s.folder.path() / "log.dat"));
}

TEST(StartUp, InitPortReleasesTheKeyAndTakesTheReceiveLevels) {
  struct Case {
    int reading, idle, mark;
  };
  // Idle is the reading with its lowest bit cleared, mark the same with it set: 255 gives 254 and
  // 255, 0x7E gives 0x7E and 0x7F.
  const Case cases[] = {{0, 0, 1}, {255, 254, 255}, {1, 0, 1}, {0x7E, 0x7E, 0x7F}};
  for (const Case& c : cases) {
    testing::SimStation s;
    s.folder.write("cw.dat", calibratedConfig());
    // Has to come before startUp, which takes the reading.
    s.sim.port->setControlReading(c.reading);
    s.startUp();
    EXPECT_EQ(s.station.rxIdleLevel, c.idle) << c.reading;
    EXPECT_EQ(s.station.rxMarkLevel, c.mark) << c.reading;
    // The control port lies two above the base address: 888 + 2.
    EXPECT_EQ(s.station.controlPort, 890);
    const auto& writes = s.sim.port->writes();
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes[0].address, 888);
    EXPECT_EQ(writes[0].value, 0);
    EXPECT_EQ(writes[1].address, 890);
    EXPECT_EQ(writes[1].value, 0);
  }
}

TEST(StartUp, CommandLineSetsAutoRepeat) {
  testing::SimStation a, b;
  a.startUp({"auto"});
  b.startUp({"auto", "now"});
  EXPECT_TRUE(a.station.autoRepeat);
  EXPECT_FALSE(b.station.autoRepeat);
}

// The call list is the one part of start-up the first screen does not
// need: the main menu is on the screen before the log's calls are read, and
// they are read before the first key is acted on.
TEST(StartUp, TheMenuIsShownBeforeTheCallsAreRead) {
  testing::SimStation s;
  s.folder.write("cw.dat", calibratedConfig());
  s.folder.write("log.dat", std::string(kHeader) + "W1AW\r\nJOHN\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
  // The program's own startUp, not the helper of SimStation, which would have read the call list
  // already.
  tavrin::startUp(s.station, {});
  EXPECT_EQ(s.station.callList.callCount, 0);
  ASSERT_TRUE(s.station.afterFirstScreen);
  // The original callback is kept and wrapped, so that the screen can be recorded just before the
  // calls are read.
  std::function<void()> readCalls = s.station.afterFirstScreen;
  // Stays at -1 if the callback does not run, which fails the check below.
  int presentsBefore = -1;
  std::string shownBefore;
  s.station.afterFirstScreen = [&] {
    presentsBefore = s.sim.console.presents();
    for (int row = 1; row <= 25; ++row) shownBefore += s.screen().rowText(row) + "\n";
    readCalls();
  };
  s.sim.console.keyAfter(1000, "\r");  // Enter on the Working block: the call is asked for
  s.runScreens(Screen::START_OPERATING);
  EXPECT_GE(presentsBefore, 1);
  EXPECT_NE(shownBefore.find("Working: NONE"), std::string::npos) << shownBefore;
  // Two calls: the "CALL" of the header and W1AW.
  EXPECT_EQ(s.station.callList.callCount, 2);
  EXPECT_TRUE(callListContains(s.station.callList, "W1AW"));
  // The callback is removed once it has run, so the log is not read again at a later screen.
  EXPECT_FALSE(s.station.afterFirstScreen);
}

TEST(StartOperating, CalibratedStationGoesStraightToTheMenu) {
  testing::SimStation s;
  s.folder.write("cw.dat", calibratedConfig());
  s.startUp();
  // Values left over from earlier operation, both of which startOperating has to reset.
  s.station.menuItem = 3;
  s.station.dupeCheckPending = true;
  // Drops the writes made by start-up, so that what remains comes from startOperating alone.
  s.sim.port->clearWrites();
  EXPECT_EQ(startOperating(s.station), Screen::MAIN_MENU);
  EXPECT_EQ(s.station.menuItem, 14);
  EXPECT_FALSE(s.station.dupeCheckPending);
  EXPECT_EQ(s.station.config.loopsPerSecond, 1000000);
  EXPECT_TRUE(s.sim.port->writes().empty());  // no calibration keyed
  // 60 ms at 1000000 loops a second is 0.06 * 1000000 = 60000 loops.
  EXPECT_EQ(s.station.timing.dotLoops, 60000);  // 20 WPM: 60 ms units
}

TEST(StartOperating, UncalibratedStationCalibratesOnTheStatusRegister) {
  testing::SimStation s;
  s.startUp();
  s.sim.port->clearWrites();
  startOperating(s.station);
  EXPECT_NE(s.station.config.loopsPerSecond, 6000);
  EXPECT_EQ(s.station.config.portAddress, 888);
  EXPECT_EQ(s.station.config.speedWpm, 14);
  // Without this check the loop below would pass on an empty list. The writes go to 889, one above
  // the base, so the data port that keys the transmitter is not touched.
  ASSERT_FALSE(s.sim.port->writes().empty());
  for (const PortWriteRecord& w : s.sim.port->writes()) EXPECT_EQ(w.address, 889);
}

}  // namespace
}  // namespace tavrin
