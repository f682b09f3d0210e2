#include "core/key_reader.h"

#include <algorithm>
#include <cctype>

#include "core/operator_report.h"
#include "core/radio_line.h"
#include "core/row_note.h"
#include "core/station.h"
#include "core/text.h"

namespace tavrin {

namespace {
constexpr int64_t kIdleBlankMicros = 350LL * 1000000LL;
constexpr int64_t kPollMicros = 100000;  // how often a waiting screen looks at the clock
constexpr int kDateColumn = 1;
constexpr int kTimeColumn = 70;

struct ScanToken {
  int scanCode;
  const char* token;
};
constexpr ScanToken kExtendedTokens[] = {
    {59, "F1"},  {60, "F2"},  {61, "F3"},   {62, "F4"},   {63, "F5"}, {64, "F6"},
    {65, "F7"},  {66, "F8"},  {67, "F9"},   {68, "F10"},  {133, "F11"}, {134, "F12"},
    {72, "UP"},  {80, "DOWN"}, {77, "RIGHT"}, {75, "LEFT"},
};
}  // namespace

std::string tokenOfKey(const std::string& key) {
  if (key.empty()) return "";
  if (key.size() == 2) {
    int code = static_cast<unsigned char>(key[1]);
    for (const ScanToken& entry : kExtendedTokens)
      if (entry.scanCode == code) return entry.token;
    return "";
  }
  unsigned char ch = static_cast<unsigned char>(key[0]);
  if (ch == 8) return "BACK";
  if (ch == 13) return "ENTER";
  char upper = upperCaseLetter(static_cast<char>(ch));
  if (upper == '+') return "F12";
  return std::string(1, upper);
}

namespace {

// Keyboard mode's own extended keys: the speed keys, and Insert (the call
// from the copy).
const char* keyboardModeTokenOfKey(const std::string& key) {
  switch (scanCodeOf(key)) {
    case scan::PGUP: return "PGUP";
    case scan::PGDN: return "PGDN";
    case scan::INS: return "INS";
    default: return "";
  }
}

std::string readKeyToken(Station& station, bool speedKeys) {
  Console& console = station.console;
  for (;;) {
    // The idle period is measured on the monotonic clock, so that a wait
    // across midnight still blanks the screen after 350 seconds.
    int64_t lastKeyTime = station.devices.monotonicMicros();
    for (;;) {
      updateClockLine(station);
      expireRowNote(station);
      showOperatorReport(station);
      station.devices.servicePtt();
      if (station.afterFirstScreen) {
        // The screen goes to the terminal first: the operator sees it while
        // the rest of start-up is done, before any key is acted on.
        console.present();
        finishStartUp(station);
        continue;
      }
      int64_t now = station.devices.monotonicMicros();
      if (now - lastKeyTime >= kIdleBlankMicros) {
        console.clearScreen(ClearScope::FULL);
        std::string key = waitForRawKey(station);
        station.displayState = "OFF";
        return key;
      }
      std::string key = console.readKey();
      if (key.empty()) {
        int64_t deadline = now + kPollMicros;
        if (station.serviceWhileWaiting) deadline = std::min(deadline, station.serviceWhileWaiting());
        if (deadline > lastKeyTime + kIdleBlankMicros) deadline = lastKeyTime + kIdleBlankMicros;
        if (deadline > station.devices.pttReleaseDeadline()) deadline = station.devices.pttReleaseDeadline();
        console.waitForKey(deadline);
        continue;
      }
      std::string token = tokenOfKey(key);
      if (token.empty() && speedKeys) token = keyboardModeTokenOfKey(key);
      if (!token.empty()) return token;
      break;  // an extended key without a token: dropped, and the idle period starts anew
    }
  }
}

}  // namespace

std::string getKeyToken(Station& station) { return readKeyToken(station, false); }

std::string getKeyTokenWithSpeedKeys(Station& station) { return readKeyToken(station, true); }

std::string waitForRawKey(Station& station) {
  Console& console = station.console;
  for (;;) {
    station.devices.servicePtt();
    std::string key = console.readKey();
    if (!key.empty()) return key;
    int64_t deadline = station.devices.monotonicMicros() + kPollMicros;
    if (deadline > station.devices.pttReleaseDeadline()) deadline = station.devices.pttReleaseDeadline();
    console.waitForKey(deadline);
  }
}

namespace {
// Puts `text` on row 1 from `column` when those cells are blank: what a
// screen writes there itself is left alone.
void fillBlankClockCells(Console& console, int column, const std::string& text) {
  std::string shown = console.screen().rowText(1).substr(static_cast<size_t>(column - 1), text.size());
  if (shown.find_first_not_of(' ') == std::string::npos) console.writeTextAt(1, column, text);
}
}  // namespace

void updateClockLine(Station& station) {
  Console& console = station.console;
  if (station.bottomWindowActive) console.setTextWindow(1, 25);
  std::string date = station.devices.dateText();
  if (date != station.shownDate) {
    console.moveCursor(1, kDateColumn);
    console.writeText(date, true);
    station.shownDate = date;
  }
  std::string minute = station.devices.timeText().substr(0, 5);
  if (minute != station.shownMinute) {
    station.shownMinute = minute;
    console.moveCursor(1, kTimeColumn);
    console.writeText(minute + " UTC", true);
  }
  // A screen drawn since (a cleared screen, an editor, the woken main menu)
  // gets the date and time back at once, not at the next change of minute.
  keepClockLineWhole(station);
  showRadioOnClockLine(station);
  if (station.bottomWindowActive) console.setTextWindow(21, 25);
}

void keepClockLineWhole(Station& station) {
  fillBlankClockCells(station.console, kDateColumn, station.devices.dateText());
  fillBlankClockCells(station.console, kTimeColumn, station.devices.timeText().substr(0, 5) + " UTC");
}

void printCentred(Station& station, const std::string& text) {
  int column = 40 - static_cast<int>(text.size()) / 2;
  if (column < 1) column = 1;
  station.console.tabTo(column);
  station.console.writeText(text, true);
}

void blankLines(Station& station, int count) {
  for (int i = 0; i < count; ++i) station.console.writeText("", true);
}

void showBanner(Station& station) {
  station.console.clearScreen(ClearScope::FULL);
  printCentred(station, "******************************");
  printCentred(station, "*    TAVRIN MORSE PROGRAM    *");
  printCentred(station, "*    Version 2.0  (2026)     *");
  printCentred(station, "*   Keyer, Reader and Log    *");
  printCentred(station, "******************************");
  station.console.writeText("", true);
}

}  // namespace tavrin
