// The manual page renders cleanly, and every setting the program names in
// --help is described in the README and in the manual page, so that the
// three stay in step as settings are added.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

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
