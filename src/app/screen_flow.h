#pragma once
// The screen flow is a loop, not a call chain: every screen is a function
// that returns the screen that comes next, and one dispatcher runs them.  A
// screen may wait in its own key loop; it never calls the next screen.

#include <cstdint>

#include "core/screen.h"

namespace tavrin {

struct Station;

// The function that runs a screen.
ScreenFunction screenFunction(Screen screen);
// Runs screens from `first` until END; returns how many screens ran.
// `limit` (for tests) stops after that many screens.
uint64_t runScreens(Station& station, Screen first, uint64_t limit = UINT64_MAX);
const char* screenName(Screen screen);

}  // namespace tavrin
