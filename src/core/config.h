#pragma once
// cw.dat, the station configuration, and the command-line word AUTO.

#include <filesystem>
#include <string>
#include <vector>

#include "core/station.h"

namespace tavrin {

// Fills every field from the file, or the defaults when it is missing,
// unreadable or ends early.
void loadConfig(Station& station);
// Writes the ten items (replacing the file atomically).  On failure the
// report goes to station.pendingReport and false is returned.
bool saveConfig(Station& station);

// The file's text for a configuration, and the configuration read from a text.
std::string configFileText(const StationConfig& config);
// False (and the defaults) when the text ends before the tenth item.
bool parseConfigText(const std::string& text, StationConfig& config);
// Keeps the timing values defined whatever a hand-edited file holds.
void sanitizeConfig(StationConfig& config);
// True when the words after the program name are exactly AUTO in any case.
bool isAutoCommandLine(const std::vector<std::string>& arguments);
// The weight text of a weight: "0.5", "0.75", "1", "1.5".
std::string weightTextOf(float weight);
// The numeric value at the start of a text; 0 when it starts with no number.
float leadingNumber(const std::string& text);

}  // namespace tavrin
