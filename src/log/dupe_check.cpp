/*
 * Warns when a newly entered call is already in the log, and prints log records in two layouts.
 * checkDuplicate sends each matching record to writeResultLine, which counts its rows in
 * station.resultLines; showContactDetail reads the same counter to choose between a full screen
 * and a single row.
 */
#include "log/dupe_check.h"

#include "core/station.h"
#include "log/log_file.h"

namespace tavrin {

void checkDuplicate(Station& station) {
  // Runs once per call entered: reopening the keyboard screen shows nothing.
  if (!station.dupeCheckPending) return;
  // Cleared before the lookup, so a call that is not found also uses up its one check.
  station.dupeCheckPending = false;
  finishStartUp(station);  // the call list
  // The in-memory list decides; the log itself is read only for a call found.
  if (!callListContains(station.callList, station.dupeCheckCall)) return;
  station.console.beep();
  const std::string& call = station.dupeCheckCall;
  // Records are compared as views, and a full LogRecord is made just for the matches.
  forEachLogRecordView(station, [&](const LogRecordView& record) {
    if (record.call == call) writeResultLine(station, record.toRecord());
  });
}

void writeResultLine(Station& station, const LogRecord& record) {
  Console& console = station.console;
  console.writeText(record.date);
  console.tabTo(10);
  console.writeText(record.time);
  console.tabTo(16);
  console.writeText(record.call);
  console.tabTo(26);
  console.writeText(record.name);
  console.tabTo(36);
  console.writeText(record.city + ", " + record.state);
  console.tabTo(60);
  console.writeText(record.report, true);
  ++station.resultLines;
}

// The first record fills the screen and sets the counter to 1; later ones add a row with date,
// time and report.
void showContactDetail(Station& station, const LogRecord& record) {
  Console& console = station.console;
  if (station.resultLines == 0) {
    console.clearScreen(ClearScope::FULL);
    console.writeText("  CALL: " + record.call, true);
    console.writeText("  NAME: " + record.name, true);
    console.writeText("   QTH: " + record.city + ", " + record.state, true);
    console.writeText("  DATE: " + record.date, true);
    console.writeText("  TIME: " + record.time + " Z", true);
    console.writeText("REPORT: " + record.report, true);
    console.writeText(" NOTES: " + record.notes, true);
    console.writeText("", true);
    station.resultLines = 1;
    return;
  }
  console.writeText(record.date);
  console.nextZone();
  console.writeText(record.time);
  console.nextZone();
  console.writeText(record.report, true);
}

}  // namespace tavrin
