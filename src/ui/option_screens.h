#pragma once
// The full option screens: port select, miscellaneous options, tuning, weighting.

#include <string>

#include "core/screen.h"

namespace tavrin {

struct Station;

Screen selectPort(Station& station);
Screen miscOptions(Station& station);
Screen tuneTransmitter(Station& station);
Screen selectWeight(Station& station);
// The weight text of a weight: "0.5", "0.75", "1", "1.5".
std::string weightTextOf(float weight);

}  // namespace tavrin
