#pragma once
// Keyboard operating mode: typed characters keyed at once, function keys for
// the messages, the receiver and the log.

#include "core/screen.h"

namespace tavrin {

struct Station;

// Ends with NAVIGATE (station.keyToken holds the arrow) or MAIN_MENU.
Screen keyboardMode(Station& station);

}  // namespace tavrin
