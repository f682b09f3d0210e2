#pragma once
// The editors of the custom CQ and the two memories.

#include "core/screen.h"

namespace tavrin {

struct Station;

Screen editCustomCq(Station& station);
void editMemory(Station& station, int n);
Screen editMemory1(Station& station);
Screen editMemory2(Station& station);

}  // namespace tavrin
