#pragma once
// The real program run to its end with command-line words (an export, an
// import, --list-audio), for the end-to-end tests that read what it prints.

#include <filesystem>
#include <string>

namespace tavrin::testing {

// Runs the program in `folder` with `words` (passed through the shell as
// they stand), standard error joined to standard output.  Gives its exit
// status, or -1 when it did not exit.  With a time limit the program is
// stopped after that many seconds and the status is 124.
int runProgram(const std::filesystem::path& folder, const std::string& words, std::string& output,
               int limitSeconds = 0);

}  // namespace tavrin::testing
