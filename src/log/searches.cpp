#include <cstring>
#include <string_view>

#include "core/key_reader.h"
#include "core/occurrences.h"
#include "core/station.h"
#include "core/text.h"
#include "log/dupe_check.h"
#include "log/log_file.h"
#include "log/log_menu.h"

namespace tavrin {

namespace {

// After every 20 result lines the pager says "Hit any key to continue....",
// the screen is cleared and the results go on below no header, so that a
// long result never scrolls away unseen.
void pageAfterTwentyLines(Station& station) {
  if (station.resultLines != 20) return;
  pauseResults(station);
  station.console.clearScreen(ClearScope::FULL);
}

}  // namespace

void writeResultHeader(Station& station) {
  Console& console = station.console;
  console.clearScreen(ClearScope::FULL);
  console.writeText("DATE");
  console.tabTo(10);
  console.writeText("TIME");
  console.tabTo(16);
  console.writeText("CALL");
  console.tabTo(26);
  console.writeText("NAME");
  console.tabTo(36);
  console.writeText("QTH");
  console.tabTo(60);
  console.writeText("REPORT", true);
  console.writeText("", true);
}

void pauseResults(Station& station) {
  if (station.resultLines == 0) return;
  station.console.writeText("", true);
  printCentred(station, station.resultLines == 20 ? "Hit any key to continue...." : "Hit any key to exit....");
  waitForRawKey(station);
  station.resultLines = 0;
}

Screen searchByCall(Station& station) {
  Console& console = station.console;
  console.clearScreen(ClearScope::FULL);
  station.resultLines = 0;
  std::string call = console.inputLine("Call to search", InputKind::TEXT);
  if (call.empty()) return Screen::LOG_MENU;
  call = upperCase(call);
  forEachLogRecordView(station, [&](const LogRecordView& record) {
    if (record.call != call) return;
    console.beep();
    showContactDetail(station, record.toRecord());
  });
  pauseResults(station);
  station.resultLines = 0;
  return Screen::SEARCH_BY_CALL;
}

Screen searchByState(Station& station) {
  Console& console = station.console;
  console.clearScreen(ClearScope::FULL);
  std::string state = console.inputLine("State/country to search (2 letter for state)", InputKind::TEXT);
  if (state.empty()) return Screen::LOG_MENU;
  state = upperCase(state);
  writeResultHeader(station);
  forEachLogRecordView(station, [&](const LogRecordView& record) {
    if (record.state != state) return;
    writeResultLine(station, record.toRecord());
    pageAfterTwentyLines(station);
  });
  pauseResults(station);
  return Screen::SEARCH_BY_STATE;
}

Screen searchByDate(Station& station) {
  Console& console = station.console;
  console.clearScreen(ClearScope::FULL);
  std::string date = console.inputLine("Date to search (MM-DD-YY)", InputKind::TEXT);
  console.clearScreen(ClearScope::FULL);
  if (date.empty()) return Screen::LOG_MENU;
  forEachLogRecordView(station, [&](const LogRecordView& record) {
    if (record.date != date) return;
    writeResultLine(station, record.toRecord());
    pageAfterTwentyLines(station);
  });
  pauseResults(station);
  return Screen::SEARCH_BY_DATE;
}

Screen searchDx(Station& station) {
  writeResultHeader(station);
  forEachLogRecordView(station, [&](const LogRecordView& record) {
    if (record.state.size() <= 2) return;
    writeResultLine(station, record.toRecord());
    pageAfterTwentyLines(station);
  });
  pauseResults(station);
  return Screen::LOG_MENU;
}

Screen searchNotes(Station& station) {
  Console& console = station.console;
  console.clearScreen(ClearScope::FULL);
  station.resultLines = 0;
  std::string text = console.inputLine("String to locate", InputKind::TEXT);
  console.clearScreen(ClearScope::FULL);
  if (text.empty()) return Screen::LOG_MENU;
  text = upperCase(text);
  writeResultHeader(station);
  forEachLogRecordView(station, [&](const LogRecordView& record) {
    uint64_t shown = countOccurrences(record.notes, text);
    if (shown > 0) {
      LogRecord found = record.toRecord();
      for (; shown > 0; --shown) writeResultLine(station, found);
    }
    pageAfterTwentyLines(station);
  });
  pauseResults(station);
  return Screen::SEARCH_NOTES;
}

}  // namespace tavrin
