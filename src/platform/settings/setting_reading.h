#pragma once
// Start-up reads every setting of the table in one place: the environment
// over the station's tavrin.conf over the defaults.  A variable that is set
// holds even when it is empty (the way to put a setting of the file back to
// its default for one run).

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/settings/setting_table.h"

namespace tavrin {

enum class SettingSource { DEFAULT, FILE, ENVIRONMENT };

struct SettingOrigin {
  SettingSource source = SettingSource::DEFAULT;
  int line = 0;  // the file's line, for SettingSource::FILE
};

struct SettingsRead {
  SettingValues values;
  std::vector<SettingOrigin> origins;  // one a row of settingTable()
  std::vector<std::string> messages;   // about the file, before the first screen
};

// The value of an environment variable, or null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;
// The program's own environment.
const char* processEnvironment(const char* name);

// Every setting from the environment and the settings file in `folder`.
SettingsRead readSettings(const std::filesystem::path& folder,
                          const EnvironmentLookup& environment = processEnvironment);

// The messages that name a setting the file gave ("TAVRIN_RIG=...: not a
// rig") begin with the file's line: "tavrin.conf line 4: TAVRIN_RIG=...".
void placeFileSettings(const SettingsRead& read, std::vector<std::string>& messages);

// --settings: a line a setting, NAME=VALUE and where the value came from.
std::string settingsReport(const SettingsRead& read);

}  // namespace tavrin
