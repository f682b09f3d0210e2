/*
 * Turns the text of the settings file into table rows with values and line numbers, and collects
 * what the operator must be told. readSettingsFile brings in the whole text or gives up on it;
 * parseSettingsText cuts it into lines and readLine judges each one. A bad line costs only itself,
 * while a file that cannot be opened or read gives no settings at all.
 */
#include "platform/settings/settings_file.h"

#include <cerrno>
#include <cstring>

#include "platform/files/plain_file.h"

namespace tavrin {

namespace {

std::string trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string withoutQuotes(const std::string& value) {
  // The length check keeps a lone quote as it is, and quotes that differ at the two ends stay too.
  // Blanks inside the quotes survive, because trimming came before.
  bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
  return quoted ? value.substr(1, value.size() - 2) : value;
}

bool holdsControlBytes(const std::string& text) {
  // Read as unsigned, so that bytes of UTF-8 text, 0x80 and above, are not negative and taken for
  // control bytes.
  for (unsigned char c : text)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return true;
  return false;
}

// Takes the setting one line holds; what is to be told of the line ("" for
// nothing), after "tavrin.conf line N: ".
std::string readLine(const std::string& rawLine, SettingsFile& file, int number) {
  std::string line = trimmed(rawLine);
  if (line.empty() || line[0] == '#') return "";
  // The first "=" splits the line, so a value may hold more of them.
  size_t equals = line.find('=');
  if (equals == std::string::npos || holdsControlBytes(line)) return "not a NAME=VALUE line; the line is ignored";
  std::string name = trimmed(line.substr(0, equals));
  const SettingRow* row = findSetting(name);
  if (!row) return name + " is not a setting (tavrin --help lists them); the line is ignored";
  std::string told;
  for (const SettingLine& earlier : file.settings)
    if (earlier.row == row) told = name + " again; this line holds, not line " + std::to_string(earlier.line);
  file.settings.push_back({row, withoutQuotes(trimmed(line.substr(equals + 1))), number});
  return told;
}

}  // namespace

SettingsFile parseSettingsText(const std::string& text) {
  SettingsFile file;
  size_t untold = 0;
  int number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Without this, the carriage return of a CRLF file would count as a control byte and the line
    // would be refused.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    ++number;
    std::string told = readLine(line, file, number);
    if (told.empty()) continue;
    // With ten lines to tell of, eight get a message and the closing one counts the other 2.
    if (file.messages.size() < kMostSettingsFileLinesTold)
      file.messages.push_back(std::string(kSettingsFileName) + " line " + std::to_string(number) + ": " + told);
    else ++untold;
  }
  if (untold)
    file.messages.push_back(std::string(kSettingsFileName) + ": " + std::to_string(untold) +
                            " more lines wrong or repeated");
  return file;
}

SettingsFile readSettingsFile(const std::filesystem::path& path) {
  SettingsFile none;
  PlainFile file = PlainFile::open(path.string(), kLargestSettingsFile);
  if (!file.isOpen()) {
    if (file.openError() != ENOENT)
      none.messages.push_back(std::string(kSettingsFileName) + " " + file.problem() + "; its settings are not used");
    return none;
  }
  std::string text;
  if (!file.read(text, static_cast<size_t>(kLargestSettingsFile))) {
    none.messages.push_back(std::string(kSettingsFileName) + " cannot be read (" + std::strerror(errno) +
                            "); its settings are not used");
    return none;
  }
  return parseSettingsText(text);
}

}  // namespace tavrin
