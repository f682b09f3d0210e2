#pragma once
// The main menu: fifteen blocks, the legend, the highlight and its navigation.

#include "core/screen_flow.h"

namespace tavrin {

struct Station;

Screen showMainMenu(Station& station);
Screen mainMenuLoop(Station& station);
// Applies station.keyToken to the highlight without redrawing.
Screen menuNavigate(Station& station);
void showHighlight(Station& station);
void hideHighlight(Station& station);
Screen quitProgram(Station& station);
Screen saveFromMenu(Station& station);

}  // namespace tavrin
