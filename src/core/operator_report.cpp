#include "core/operator_report.h"

#include "core/station.h"

namespace tavrin {

void showOperatorReport(Station& station) {
  std::string report = station.devices.takeFault();
  if (report.empty()) report.swap(station.pendingReport);  // a device fault first, this one at the next look
  if (report.empty()) return;
  Console& console = station.console;
  console.beep();
  if (station.bottomWindowActive) {
    console.writeText(report, true);  // the operating window: as many rows as it takes
    return;
  }
  report.resize(kColumns - 1, ' ');
  const ScreenModel& screen = console.screen();
  int row = screen.cursorRow(), column = screen.cursorColumn();
  console.moveCursor(kRows, 1);
  console.writeText(report);
  console.moveCursor(row, column);
}

}  // namespace tavrin
