#include "app/startup.h"

#include "core/config.h"
#include "core/port_init.h"
#include "core/station.h"
#include "cw/morse/morse_table.h"
#include "cw/send/calibration.h"
#include "cw/send/keying.h"
#include "cw/send/send_buffer.h"
#include "log/entry_move.h"
#include "log/log_file.h"
#include "log/log_menu.h"

namespace tavrin {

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
  // A finish that a crash interrupted is completed before the log is read.
  completeInterruptedMove(station);
  // The log is made here when it is missing; its calls are read once the
  // first screen is up, since a lifetime log takes a while to read.
  createLogIfMissing(station);
  station.afterFirstScreen = [&station] { buildCallList(station); };
  station.keyDownLevel = 1;
  station.keyUpLevel = 0;
  console.clearScreen(ClearScope::FULL);
  loadMorseTable(station);
  loadStateTable(station);
  installAbortRoutine(station);
  initPort(station);
}

Screen startOperating(Station& station) {
  if (station.config.loopsPerSecond == 6000) calibrateSpeed(station);
  computeTiming(station);
  station.menuItem = 14;
  station.dupeCheckPending = false;
  return Screen::MAIN_MENU;
}

}  // namespace tavrin
