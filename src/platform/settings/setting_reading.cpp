/*
 * Merges the settings file and the environment into one record and remembers where each value came
 * from. readSettings writes the file's values first and the environment's second, so the later
 * write wins. The origins run parallel to settingTable(), index for index; placeFileSettings and
 * settingsReport both walk the table by that index.
 */
#include "platform/settings/setting_reading.h"

#include <cstdlib>
#include <cstring>

#include "platform/settings/settings_file.h"

namespace tavrin {

namespace {

std::string fileLine(int line) { return std::string(kSettingsFileName) + " line " + std::to_string(line); }

std::string originWords(const SettingRow& row, const SettingOrigin& origin) {
  switch (origin.source) {
    case SettingSource::ENVIRONMENT:
      return "environment";
    case SettingSource::FILE:
      return fileLine(origin.line);
    case SettingSource::DEFAULT:
      break;
  }
  return *row.byDefault ? "default" : "default (not set)";
}

// True when `message` is about the setting `name`: it starts with the name
// and goes on with "=", ":" or a blank.
bool isAbout(const std::string& message, const char* name) {
  size_t length = std::strlen(name);
  if (message.compare(0, length, name) != 0 || message.size() == length) return false;
  // The character after the name decides: a message about TAVRIN_PTT_LEAD also starts with
  // TAVRIN_PTT, but goes on with "_" and so is not taken for it.
  char next = message[length];
  return next == '=' || next == ':' || next == ' ';
}

}  // namespace

const char* processEnvironment(const char* name) { return std::getenv(name); }

SettingsRead readSettings(const std::filesystem::path& folder, const EnvironmentLookup& environment) {
  SettingsRead read;
  const std::vector<SettingRow>& table = settingTable();
  read.origins.resize(table.size());
  SettingsFile file = readSettingsFile(folder / kSettingsFileName);
  read.messages = std::move(file.messages);
  for (const SettingLine& line : file.settings) {
    read.values.*(line.row->value) = line.value;
    // The row pointer points into the table itself, so its distance from the first row is the
    // index. A name given twice is written twice, and the later line stays.
    read.origins[static_cast<size_t>(line.row - table.data())] = {SettingSource::FILE, line.line};
  }
  for (size_t i = 0; i < table.size(); ++i) {
    // Only null means not set: an empty variable still replaces the file's value and counts as the
    // environment's.
    if (const char* value = environment(table[i].name)) {
      read.values.*(table[i].value) = value;
      read.origins[i] = {SettingSource::ENVIRONMENT, 0};
    }
  }
  return read;
}

void placeFileSettings(const SettingsRead& read, std::vector<std::string>& messages) {
  const std::vector<SettingRow>& table = settingTable();
  for (std::string& message : messages) {
    for (size_t i = 0; i < table.size(); ++i) {
      if (read.origins[i].source != SettingSource::FILE || !isAbout(message, table[i].name)) continue;
      message = fileLine(read.origins[i].line) + ": " + message;
      break;
    }
  }
}

std::string settingsReport(const SettingsRead& read) {
  const std::vector<SettingRow>& table = settingTable();
  std::string text;
  for (size_t i = 0; i < table.size(); ++i) {
    const SettingOrigin& origin = read.origins[i];
    // Defaults are not copied into the values, which stay "" for an unset setting, so the report
    // takes them from the row.
    std::string value = origin.source == SettingSource::DEFAULT ? table[i].byDefault : read.values.*(table[i].value);
    std::string setting = std::string(table[i].name) + "=" + value;
    // The origins line up where the names and values leave room.
    if (setting.size() < 34) setting.resize(34, ' ');
    else setting += "  ";
    text += setting + originWords(table[i], origin) + "\n";
  }
  return text;
}

}  // namespace tavrin
