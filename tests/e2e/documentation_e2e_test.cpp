// The manual page renders cleanly, and every setting the program names in
// --help is described in the README and in the manual page, so that the
// three stay in step as settings are added.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "platform/settings/setting_table.h"

namespace {

const std::filesystem::path kSource = TAVRIN_SOURCE_DIR;

struct CommandResult {
  std::string output;
  int status = -1;
};

// Runs a shell command and collects its standard output (standard error too
// when the command line redirects it).
CommandResult run(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  result.status = ::pclose(pipe);
  return result;
}

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> settingNames(const std::string& text) {
  static const std::regex kName("TAVRIN_[A-Z0-9_]*[A-Z0-9]");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kName); it != std::sregex_iterator(); ++it)
    names.insert(it->str());
  return names;
}

TEST(ManualPage, RendersWithoutWarnings) {
  const std::string page = (kSource / "tavrin.1").string();
  ASSERT_TRUE(std::filesystem::exists(page));
  // groff's warnings go to standard error; standard output is thrown away.
  CommandResult result = run("groff -man -Tutf8 -ww '" + page + "' 2>&1 >/dev/null");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "") << "groff reports problems in tavrin.1";
}

TEST(ManualPage, HasTheSectionsAnOperatorLooksFor) {
  CommandResult result = run("groff -man -Tascii -P-cbou '" + (kSource / "tavrin.1").string() + "' 2>/dev/null");
  ASSERT_EQ(result.status, 0);
  for (const char* section :
       {"NAME", "SYNOPSIS", "DESCRIPTION", "KEYS", "ENVIRONMENT", "FILES", "EXIT STATUS"}) {
    EXPECT_NE(result.output.find("\n" + std::string(section) + "\n"), std::string::npos) << section;
  }
}

TEST(Documentation, EverySettingOfHelpIsInTheReadmeAndTheManualPage) {
  CommandResult help = run(std::string("'") + TAVRIN_BINARY + "' --help");
  ASSERT_EQ(help.status, 0);
  std::set<std::string> names = settingNames(help.output);
  ASSERT_FALSE(names.empty()) << help.output;
  const std::set<std::string> readme = settingNames(readText(kSource / "README.md"));
  const std::set<std::string> manual = settingNames(readText(kSource / "tavrin.1"));
  for (const std::string& name : names) {
    EXPECT_TRUE(readme.count(name)) << name << " is missing from README.md";
    EXPECT_TRUE(manual.count(name)) << name << " is missing from tavrin.1";
  }
}

// The part of `text` from the line that starts with `from` to the next line
// that starts with `to` (or the end).
std::string section(const std::string& text, const std::string& from, const std::string& to) {
  size_t start = text.find("\n" + from);
  if (start == std::string::npos) return "";
  size_t end = text.find("\n" + to, start + from.size() + 1);
  return text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

// Each setting the README's settings table has a row for, with the row.
std::map<std::string, std::string> readmeRows() {
  const std::string part = section(readText(kSource / "README.md"), "## Settings", "## ");
  static const std::regex kRow("\\| `(TAVRIN_[A-Z0-9_]+)` \\|([^\\n]*)");
  std::map<std::string, std::string> rows;
  for (auto it = std::sregex_iterator(part.begin(), part.end(), kRow); it != std::sregex_iterator(); ++it)
    rows[(*it)[1]] = (*it)[2];
  return rows;
}

// Each setting the manual page's ENVIRONMENT section has an entry for, with its text.
std::map<std::string, std::string> manualEntries() {
  const std::string part = section(readText(kSource / "tavrin.1"), ".SH ENVIRONMENT", ".SH ");
  std::map<std::string, std::string> entries;
  for (size_t at = part.find(".TP\n.B TAVRIN_"); at != std::string::npos; at = part.find(".TP\n.B TAVRIN_", at + 1)) {
    size_t nameStart = at + 7;  // after ".TP\n.B "
    size_t nameEnd = part.find('\n', nameStart);
    size_t next = part.find("\n.TP", nameEnd);
    entries[part.substr(nameStart, nameEnd - nameStart)] =
        part.substr(nameEnd, next == std::string::npos ? std::string::npos : next - nameEnd);
  }
  return entries;
}

// The default a text shows: "`sim` (default" or "(default 0)" in the README,
// ".B none\n(the default)" or "(default 0:" in the manual page; "" when none.
std::string shownDefault(const std::string& text) {
  static const std::regex kAfterValue("(?:`([^`]+)`|\\.[BI]R? ([^ \\n]+)\\n) ?\\((?:the )?default[),;:]");
  static const std::regex kInside("\\(default `?([^`),;: ]+)`?[),;:]");
  std::smatch found;
  if (std::regex_search(text, found, kAfterValue)) return found[1].matched ? found[1].str() : found[2].str();
  if (std::regex_search(text, found, kInside)) return found[1];
  return "";
}

std::set<std::string> tableNames() {
  std::set<std::string> names;
  for (const tavrin::SettingRow& row : tavrin::settingTable()) names.insert(row.name);
  return names;
}

// The README's settings table and the manual page's ENVIRONMENT section
// have one entry for each row of the settings table, no more, and show the
// table's default wherever they show one (the README always does).
TEST(Documentation, TheReadmeAndTheManualPageDescribeTheSettingsTable) {
  const std::map<std::string, std::string> readme = readmeRows();
  const std::map<std::string, std::string> manual = manualEntries();
  std::set<std::string> inReadme, inManual;
  for (const auto& [name, row] : readme) inReadme.insert(name);
  for (const auto& [name, entry] : manual) inManual.insert(name);
  EXPECT_EQ(inReadme, tableNames()) << "the README's settings table";
  EXPECT_EQ(inManual, tableNames()) << "the manual page's ENVIRONMENT section";
  for (const tavrin::SettingRow& row : tavrin::settingTable()) {
    if (readme.count(row.name)) {
      std::string shown = shownDefault(readme.at(row.name));
      if (*row.byDefault || !shown.empty()) {
        EXPECT_EQ(shown, row.byDefault) << row.name << " in README.md";
      }
    }
    if (manual.count(row.name)) {
      std::string shown = shownDefault(manual.at(row.name));
      if (!shown.empty()) {
        EXPECT_EQ(shown, row.byDefault) << row.name << " in tavrin.1";
      }
    }
  }
}

// Every TAVRIN_ name that --help, the README, the manual page or the help
// file mentions is a setting of the table, so that none is described that
// the program does not read.
TEST(Documentation, NoSettingIsDescribedThatTheTableDoesNotHave) {
  CommandResult help = run(std::string("'") + TAVRIN_BINARY + "' --help");
  ASSERT_EQ(help.status, 0);
  const std::set<std::string> known = tableNames();
  // The test suite's own switch, described beside the tests, and the
  // example of a line of tavrin.conf that is no setting.
  const std::set<std::string> notSettings = {"TAVRIN_UPDATE_GOLDEN", "TAVRIN_BOGUS"};
  const std::pair<std::string, std::string> texts[] = {{"--help", help.output},
                                                       {"README.md", readText(kSource / "README.md")},
                                                       {"tavrin.1", readText(kSource / "tavrin.1")},
                                                       {"cwhelp.dat", readText(kSource / "data/cwhelp.dat")}};
  static const std::regex kWord("\\bTAVRIN_[A-Z0-9_]*[A-Z0-9]");
  for (const auto& [where, text] : texts) {
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kWord); it != std::sregex_iterator(); ++it)
      EXPECT_TRUE(known.count(it->str()) || notSettings.count(it->str())) << it->str() << " in " << where;
  }
  for (const std::string& name : known)
    EXPECT_NE(help.output.find("\n  " + name + " "), std::string::npos) << name << " has no entry in --help";
}

// --help fits an 80-column terminal and names every file the program writes.
TEST(Documentation, HelpFitsEightyColumnsAndNamesEveryFileWritten) {
  CommandResult help = run(std::string("'") + TAVRIN_BINARY + "' --help");
  ASSERT_EQ(help.status, 0);
  std::istringstream lines(help.output);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  for (const char* file : {"cw.dat", "log.dat", "temp.dat", "temp.dat.moving", "log.more", "temp.more", "log.adi",
                           "transcript.txt", "*.new"}) {
    EXPECT_NE(help.output.find("  " + std::string(file) + " "), std::string::npos) << file << " is not listed";
  }
}

}  // namespace
