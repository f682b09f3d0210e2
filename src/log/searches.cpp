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

constexpr int kPageLines = 20;

// After every 20 result lines the pager says "Hit any key to continue....",
// the screen is cleared and the results go on below no header, so that a
// long result never scrolls away unseen.  True when the operator ended the
// listing there.
bool pageAfterTwentyLines(Station& station) {
  if (station.resultLines < kPageLines) return false;
  if (pauseResults(station)) return true;
  station.console.clearScreen(ClearScope::FULL);
  return false;
}

// One result line, and the pause when it fills the page; true when the
// operator ended the listing there.
bool writePagedResultLine(Station& station, const LogRecord& record) {
  writeResultLine(station, record);
  return pageAfterTwentyLines(station);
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

bool pauseResults(Station& station) {
  if (station.resultLines == 0) return false;
  station.console.writeText("", true);
  printCentred(station, station.resultLines == kPageLines ? "Hit any key to continue...." : "Hit any key to exit....");
  std::string key = waitForRawKey(station);
  station.resultLines = 0;
  // Escape or F10 ends the listing: back to the log menu, as from its last page.
  return key == "\x1b" || scanCodeOf(key) == scan::F10;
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
  bool stopped = pauseResults(station);
  station.resultLines = 0;
  return stopped ? Screen::LOG_MENU : Screen::SEARCH_BY_CALL;
}

Screen searchByState(Station& station) {
  Console& console = station.console;
  console.clearScreen(ClearScope::FULL);
  std::string state = console.inputLine("State/country to search (2 letter for state)", InputKind::TEXT);
  if (state.empty()) return Screen::LOG_MENU;
  state = upperCase(state);
  writeResultHeader(station);
  bool stopped = !forEachLogRecordViewWhile(station, [&](const LogRecordView& record) {
    return record.state != state || !writePagedResultLine(station, record.toRecord());
  });
  if (stopped || pauseResults(station)) return Screen::LOG_MENU;
  return Screen::SEARCH_BY_STATE;
}

Screen searchByDate(Station& station) {
  Console& console = station.console;
  console.clearScreen(ClearScope::FULL);
  std::string date = console.inputLine("Date to search (MM-DD-YY)", InputKind::TEXT);
  console.clearScreen(ClearScope::FULL);
  if (date.empty()) return Screen::LOG_MENU;
  bool stopped = !forEachLogRecordViewWhile(station, [&](const LogRecordView& record) {
    return record.date != date || !writePagedResultLine(station, record.toRecord());
  });
  if (stopped || pauseResults(station)) return Screen::LOG_MENU;
  return Screen::SEARCH_BY_DATE;
}

Screen searchDx(Station& station) {
  writeResultHeader(station);
  bool stopped = !forEachLogRecordViewWhile(station, [&](const LogRecordView& record) {
    return record.state.size() <= 2 || !writePagedResultLine(station, record.toRecord());
  });
  if (!stopped) pauseResults(station);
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
  // The pause comes after every 20th line, also inside the lines of one
  // record that holds the text many times.
  bool stopped = !forEachLogRecordViewWhile(station, [&](const LogRecordView& record) {
    uint64_t shown = countOccurrences(record.notes, text);
    if (shown == 0) return true;
    LogRecord found = record.toRecord();
    for (; shown > 0; --shown)
      if (writePagedResultLine(station, found)) return false;
    return true;
  });
  if (stopped || pauseResults(station)) return Screen::LOG_MENU;
  return Screen::SEARCH_NOTES;
}

}  // namespace tavrin
