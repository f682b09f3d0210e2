#include <array>
#include <string>
#include <string_view>

#include "core/key_reader.h"
#include "core/station.h"
#include "log/log_file.h"
#include "log/log_menu.h"
#include "log/places.h"

namespace tavrin {

namespace {

// Adds one to the count of every code the state equals.  Only a two-byte
// text can equal a code, so those are looked up by their bytes in a table
// built from the state table (a million records against 50 codes each).
class StateCounter {
 public:
  explicit StateCounter(Station& station) : station_(station) {
    entryOf_.fill(-1);
    for (int i = 0; i < static_cast<int>(station.stateTable.size()); ++i) {
      const std::string& code = station.stateTable[i].code;
      if (code.size() != 2) {
        unusualCodes_ = true;
        continue;
      }
      int& slot = entryOf_[key(code)];
      if (slot >= 0) unusualCodes_ = true;  // a code listed twice counts twice
      else slot = i;
    }
  }
  void count(std::string_view state) {
    if (unusualCodes_) {
      for (StateEntry& entry : station_.stateTable)
        if (entry.code == state) ++entry.stateCount;
      return;
    }
    if (state.size() != 2) return;
    int entry = entryOf_[key(state)];
    if (entry >= 0) ++station_.stateTable[entry].stateCount;
  }

 private:
  static size_t key(std::string_view two) {
    return static_cast<unsigned char>(two[0]) * 256 + static_cast<unsigned char>(two[1]);
  }
  Station& station_;
  std::array<int, 65536> entryOf_;
  bool unusualCodes_ = false;
};

}  // namespace

void loadStateTable(Station& station) {
  for (size_t i = 0; i < kStateCodes.size(); ++i) station.stateTable[i] = {kStateCodes[i], 0};
}

Screen stateTotals(Station& station) {
  Console& console = station.console;
  console.clearScreen(ClearScope::FULL);
  showBanner(station);
  console.writeText("", true);
  console.writeText("", true);
  printCentred(station, "Working on state totals....");

  for (StateEntry& entry : station.stateTable) entry.stateCount = 0;
  long long records = 0;
  {
    StateCounter counter(station);
    forEachLogRecordView(station, [&](const LogRecordView& record) {
      counter.count(record.state);
      ++records;
    });
  }

  console.clearScreen(ClearScope::FULL);
  showBanner(station);
  printCentred(station, "<STATE TOTALS>");
  console.writeText("", true);
  console.writeText("", true);
  for (const StateEntry& entry : station.stateTable) {
    console.writeText(entry.code + " - ");
    if (entry.stateCount != 0) {
      std::string count(" ");
      count.append(std::to_string(entry.stateCount)).append(" ");
      console.writeText(count);
    }
    console.nextZone();
  }
  console.writeText("", true);
  // The header record is not a contact.
  long long contacts = records > 0 ? records - 1 : 0;
  std::string total("Total QSOs:  ");
  printCentred(station, total.append(std::to_string(contacts)));
  station.resultLines = 10;
  pauseResults(station);
  return Screen::LOG_MENU;
}

}  // namespace tavrin
