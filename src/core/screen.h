#pragma once
// The screens of the program.  Every screen is a function that returns the
// screen that comes next; the screen loop at the top of the program runs them.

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
  PRINT_LOG,          // the log written as ADIF to log.adi
  END,                // the loop stops here
  COUNT
};

using ScreenFunction = Screen (*)(Station&);

}  // namespace tavrin
