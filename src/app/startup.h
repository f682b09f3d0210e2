#pragma once
// Start-up: the command line, the menu block positions, the configuration,
// the call list, the key levels, the built-in tables and the port, ending in
// startOperating.

#include <string>
#include <vector>

#include "core/screen.h"

namespace tavrin {

struct Station;

// Steps 1 to 9 of start-up; the caller then runs the screens from
// START_OPERATING.  The call list is read once the first screen is shown
// (see Station::afterFirstScreen).
void startUp(Station& station, const std::vector<std::string>& arguments);
// Calibrate when loopsPerSecond is 6000, compute the timing, select the
// Working block, clear the pending duplicate check; then the main menu.
Screen startOperating(Station& station);
void fillMenuBlockPositions(Station& station);

}  // namespace tavrin
