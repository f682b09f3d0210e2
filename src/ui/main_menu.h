#pragma once
// The main menu: fifteen blocks, the legend, the highlight and its navigation.

#include <string>

#include "core/screen.h"

namespace tavrin {

struct Station;

Screen showMainMenu(Station& station);
Screen mainMenuLoop(Station& station);
// Applies station.keyToken to the highlight without redrawing.
Screen menuNavigate(Station& station);
void showHighlight(Station& station);
void hideHighlight(Station& station);
// The working call shown anew in the legend and the Working block, without
// redrawing the main screen (keyboard mode goes on).
void showWorkingCallInPlace(Station& station);
Screen quitProgram(Station& station);
Screen saveFromMenu(Station& station);
// A port address as the screens show it: upper-case hexadecimal and "h" (888 -> "378h").
std::string portAddressText(float portAddress);

}  // namespace tavrin
