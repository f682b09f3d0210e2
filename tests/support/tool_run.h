#pragma once
// Other programs the tests run to their end: an independent keyer, a sound
// server and its clients.

#include <string>
#include <vector>

namespace tavrin::testing {

// Whether the program is on PATH.
bool programOnPath(const std::string& name);

// Runs a program (looked up on PATH) to its end with exactly `environment`
// ("NAME=value" each), standard input from /dev/null, and standard output and
// error into `outputFile` (nowhere when empty).  Its exit status, or -1 when
// it could not start (`started` false) or a signal ended it.
int runTool(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const std::string& outputFile, bool& started);

}  // namespace tavrin::testing
