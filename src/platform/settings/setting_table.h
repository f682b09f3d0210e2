#pragma once
// The table of the station's settings (setting_rows.h), and the plain record
// of their values that start-up hands to the rest of the program.  A value
// is the text as the operator gave it, "" when the setting is not set; the
// code that uses a setting checks it and tells what it cannot use.

#include <string>
#include <vector>

namespace tavrin {

struct SettingValues {
#define TAVRIN_SETTING(field, name, takes, byDefault, help) std::string field;
#include "platform/settings/setting_rows.h"
#undef TAVRIN_SETTING
};

struct SettingRow {
  const char* name;
  const char* takes;
  const char* byDefault;
  const char* help;
  std::string SettingValues::*value;
};

// Every row, in the order of setting_rows.h.
const std::vector<SettingRow>& settingTable();
// The row of that name, or null.
const SettingRow* findSetting(const std::string& name);

// The settings' part of --help: one entry a setting, its name, what it
// takes, its default and its help, in lines that --help fits to the width.
std::string settingsHelp();

}  // namespace tavrin
