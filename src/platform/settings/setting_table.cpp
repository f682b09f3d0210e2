/*
 * Expands setting_rows.h into the table, once, on the first call, and answers look-ups and --help
 * from it. The rows stay in place afterwards, so the pointers findSetting hands out remain valid
 * and can be compared or turned into an index.
 */
#include "platform/settings/setting_table.h"

#include <algorithm>
#include <cstring>

namespace tavrin {

const std::vector<SettingRow>& settingTable() {
  static const std::vector<SettingRow> rows = {
#define TAVRIN_SETTING(field, name, takes, byDefault, help) {name, takes, byDefault, help, &SettingValues::field},
#include "platform/settings/setting_rows.h"
#undef TAVRIN_SETTING
  };
  return rows;
}

const SettingRow* findSetting(const std::string& name) {
  for (const SettingRow& row : settingTable())
    if (name == row.name) return &row;
  return nullptr;
}

std::string settingsHelp() {
  size_t widest = 0;
  // The longest name, TAVRIN_LISTEN_HANG with 18 characters, sets the column: TAVRIN_RX with 9 is
  // followed by 11 blanks.
  for (const SettingRow& row : settingTable()) widest = std::max(widest, std::strlen(row.name));
  std::string text;
  for (const SettingRow& row : settingTable()) {
    // Two blanks at least after the name: the lines that wrap line up there.
    std::string entry = "  " + std::string(row.name) + std::string(widest + 2 - std::strlen(row.name), ' ');
    entry += row.takes;
    if (*row.byDefault) entry += std::string(" (default ") + row.byDefault + ")";
    text += entry + ". " + row.help + "\n";
  }
  return text;
}

}  // namespace tavrin
