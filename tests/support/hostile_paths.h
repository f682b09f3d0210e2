#pragma once
// Paths that name something other than an ordinary small file, for the tests
// of every path the program takes from the environment or the command line:
// a FIFO no program writes to, a socket, /dev/zero, /dev/null, a folder, an
// empty file, a sparse file of a terabyte (all NULs, no block on the disk).

#include <filesystem>
#include <string>
#include <vector>

#include "support/sim_station.h"

namespace tavrin::testing {

enum class Hostile { FIFO, SOCKET, DEV_ZERO, DEV_NULL, FOLDER, EMPTY, SPARSE };

struct HostileCase {
  Hostile kind;
  const char* name;  // for the test's name: "fifo", "devZero", ...
};

// Every kind, in one list for a table of cases.
std::vector<HostileCase> hostileCases();

// Makes the thing in `folder` (or names the device) and gives its path.
std::filesystem::path makeHostilePath(Hostile kind, const TempFolder& folder, const std::string& name);

// The sparse file's length.
constexpr long long kSparseBytes = 1LL << 40;

}  // namespace tavrin::testing
