#pragma once
// The command-line words that answer and end the program before the station
// starts (--help, --version, --settings, the ADIF export and import).  Any
// other words go to start-up (AUTO).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

struct CommandLineAnswer {
  int status = 0;
  std::string output;  // for standard output
  std::string error;   // for standard error
};

// The answer to a word that ends the program, or nothing when the station
// starts.  `folder` is the station folder, where log.dat lives.
std::optional<CommandLineAnswer> answerCommandLine(const std::vector<std::string>& arguments,
                                                   const std::filesystem::path& folder = ".");
// One line for each word the station does not know (any but AUTO), told
// before start-up goes on without it.
std::vector<std::string> unknownWordLines(const std::vector<std::string>& arguments);
// The text of --help, within 80 columns.
std::string usageText();
// The same as written, before its lines are fitted to the width.
std::string usageLines();

}  // namespace tavrin
