#pragma once
// tavrin.conf: the station's settings kept in its folder, one NAME=VALUE a
// line with the names of the environment.  Blank lines and lines whose
// first character (after blanks) is # are passed over; blanks around the
// name and the value are dropped, and so is one pair of quotes around the
// whole value.  A line that is no setting is told with its number and the
// others still apply; where a name comes twice, its last line holds.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/settings/setting_table.h"

namespace tavrin {

constexpr const char* kSettingsFileName = "tavrin.conf";
// A settings file holds a few dozen lines; anything longer is not one.
constexpr int64_t kLargestSettingsFile = 64 * 1024;
// Lines told about the file before the first screen, at most; the rest are counted.
constexpr size_t kMostSettingsFileLinesTold = 8;

struct SettingLine {
  const SettingRow* row;
  std::string value;
  int line;  // from 1
};

struct SettingsFile {
  std::vector<SettingLine> settings;  // in the file's order
  std::vector<std::string> messages;  // "tavrin.conf line 3: ..."
};

// The settings in the text of a settings file.
SettingsFile parseSettingsText(const std::string& text);

// The settings file at `path`, opened as every path the operator names is:
// without waiting, and only when it is a plain file of a bounded size.  A
// missing file is no settings and nothing to tell.
SettingsFile readSettingsFile(const std::filesystem::path& path);

}  // namespace tavrin
