/*
 * Prepares the station before the first screen, then readies keying and hands over to the main
 * menu. startUp loads settings and tables and ends by setting up the port; startOperating derives
 * the timing from the loaded settings, so it has to come after.
 */
#include "core/startup.h"

#include "core/config.h"
#include "core/station.h"
#include "cw/calibration.h"
#include "cw/keying.h"
#include "cw/morse_table.h"
#include "cw/send_buffer.h"
#include "log/log_file.h"
#include "log/log_menu.h"

namespace tavrin {

// Items run from 1, row by row in three columns: item 5 has column index 1 and row index 1, so it
// lies at 223, 49. Index 0 stays unused.
void fillMenuBlockPositions(Station& station) {
  constexpr int kColumnX[3] = {10, 223, 436};
  constexpr int kRowY[5] = {33, 49, 65, 81, 97};
  for (int item = 1; item <= kMenuItems; ++item) {
    station.menuBlockX[item] = kColumnX[(item - 1) % 3];
    station.menuBlockY[item] = kRowY[(item - 1) / 3];
  }
}

void startUp(Station& station, const std::vector<std::string>& arguments) {
  Console& console = station.console;
  console.clearScreen(ClearScope::FULL);
  station.autoRepeat = isAutoCommandLine(arguments);
  fillMenuBlockPositions(station);
  loadConfig(station);
  buildCallList(station);
  // Both the settings and these levels must be in place before initPort, which uses portAddress
  // and keyUpLevel.
  station.keyDownLevel = 1;
  station.keyUpLevel = 0;
  console.clearScreen(ClearScope::FULL);
  loadMorseTable(station);
  loadStateTable(station);
  installAbortRoutine(station);
  initPort(station);
}

void initPort(Station& station) {
  int port = static_cast<int>(station.config.portAddress);
  // The key line is released before anything can be keyed, and it is what
  // every way out of the program releases again.
  station.devices.setKeyRegister(port, station.keyUpLevel);
  station.devices.portWrite(port, station.keyUpLevel);
  station.controlPort = port + 2;
  station.devices.portWrite(station.controlPort, 0);
  int v = station.devices.portRead(station.controlPort);
  // The two levels differ in the lowest bit, whichever one was read: 4 or 5 both give idle 4 and
  // mark 5.
  if (v % 2 == 0) {
    station.rxIdleLevel = v;
    station.rxMarkLevel = v + 1;
  } else {
    station.rxMarkLevel = v;
    station.rxIdleLevel = v - 1;
  }
}

Screen startOperating(Station& station) {
  // 6000 is the default in StationConfig, taken as not yet calibrated; calibration goes before the
  // timing that depends on it.
  if (station.config.loopsPerSecond == 6000) calibrateSpeed(station);
  computeTiming(station);
  station.menuItem = 14;
  station.dupeCheckPending = false;
  return Screen::MAIN_MENU;
}

}  // namespace tavrin
