#include "log/log_menu.h"

#include "core/key_reader.h"
#include "core/station.h"

namespace tavrin {

namespace {

struct MenuLine {
  const char* text;  // 28 characters, so that every line starts in the same column
  Screen screen;     // END for a line without an operation
};

constexpr MenuLine kMenuLines[] = {
    {"1 - Search by CALL          ", Screen::SEARCH_BY_CALL},
    {"2 - Search by STATE/COUNTRY ", Screen::SEARCH_BY_STATE},
    {"3 - Search by DATE          ", Screen::SEARCH_BY_DATE},
    {"4 - Search for DX           ", Screen::SEARCH_DX},
    {"5 - Search by NOTES         ", Screen::SEARCH_NOTES},
    {"6 - Print Log               ", Screen::PRINT_LOG},
    {"7 - State Totals            ", Screen::STATE_TOTALS},
    {"8 - Finish Entries          ", Screen::FINISH_ENTRIES},
    {"0 - Quit Log                ", Screen::MAIN_MENU},
};

}  // namespace

Screen logMenu(Station& station) {
  Console& console = station.console;
  console.clearScreen(ClearScope::FULL);
  showBanner(station);
  printCentred(station, "LOG SEARCH OPTIONS:");
  console.writeText("", true);
  for (const MenuLine& line : kMenuLines) printCentred(station, line.text);
  console.writeText("", true);
  console.writeText("", true);
  printCentred(station, "Input desired option....");
  for (;;) {
    // The raw key: no clock line and no blanking while this menu waits.
    std::string key = waitForRawKey(station);
    for (const MenuLine& line : kMenuLines) {
      if (line.screen == Screen::END || key.size() != 1 || key[0] != line.text[0]) continue;
      if (line.screen == Screen::MAIN_MENU) console.clearScreen(ClearScope::FULL);
      return line.screen;
    }
  }
}

}  // namespace tavrin
