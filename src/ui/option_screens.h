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

}  // namespace tavrin
