#pragma once
// The screen flow is a loop, not a call chain: every screen is a function
// that returns the screen that comes next, and one dispatcher runs them.  A
// screen may wait in its own key loop; it never calls the next screen.

#include <cstdint>

namespace tavrin {

struct Station;

enum class Screen {
  START_OPERATING,    // calibrate when needed, compute the timing, then the main menu
  MAIN_MENU,          // draw the whole main screen
  MAIN_MENU_LOOP,     // wait for a token on the main menu
  NAVIGATE,           // apply station.keyToken to the highlight (no redraw)
  KEYBOARD_MODE,
  EDIT_MYCALL,
  MISC_OPTIONS,
  QUIT,               // clear, text mode, end of the program
  SELECT_PORT,
  TOGGLE_SIDETONE,
  SET_FREQUENCY,      // in-place number entry on the main menu
  EDIT_CUSTOM_CQ,
  EDIT_MEMORY_1,
  EDIT_MEMORY_2,
  SELECT_WEIGHT,
  SAVE,
  HELP_MENU,
  EDIT_WORKING_CALL,
  SET_SPEED,          // in-place number entry on the main menu
  TUNE_TRANSMITTER,
  LOG_MENU,
  SEARCH_BY_CALL,
  SEARCH_BY_STATE,
  SEARCH_BY_DATE,
  SEARCH_DX,
  SEARCH_NOTES,
  STATE_TOTALS,
  FINISH_ENTRIES,
  END,                // the loop stops here
  COUNT
};

using ScreenFunction = Screen (*)(Station&);

// The function that runs a screen.
ScreenFunction screenFunction(Screen screen);
// Runs screens from `first` until END; returns how many screens ran.
// `limit` (for tests) stops after that many screens.
uint64_t runScreens(Station& station, Screen first, uint64_t limit = UINT64_MAX);
const char* screenName(Screen screen);

}  // namespace tavrin
