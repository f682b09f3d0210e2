/*
 * Maps each Screen value to its name and function through one constant table, and drives the
 * program by calling the current screen's function and then the one for the value it returns.
 * Lookups use the enum's number as the table index, which a compile-time check keeps valid. What
 * the screens share travels in the Station handed to each of them.
 */
#include "app/screen_flow.h"

#include <array>

#include "app/startup.h"
#include "core/station.h"
#include "log/capture.h"
#include "log/log_menu.h"
#include "ui/field_editors.h"
#include "ui/help_viewer.h"
#include "ui/keyboard_mode.h"
#include "ui/main_menu.h"
#include "ui/option_screens.h"
#include "ui/text_editors.h"

namespace tavrin {

namespace {

struct ScreenEntry {
  Screen screen;
  const char* name;
  ScreenFunction run;
};

// Gives END a callable function like its neighbours; runScreens tests for END before the call, so
// its loop never gets here.
Screen endOfRun(Station&) { return Screen::END; }

// Every screen of the program, in the order of the enum.
constexpr std::array<ScreenEntry, static_cast<size_t>(Screen::COUNT)> kScreens{{
    {Screen::START_OPERATING, "START_OPERATING", startOperating},
    {Screen::MAIN_MENU, "MAIN_MENU", showMainMenu},
    {Screen::MAIN_MENU_LOOP, "MAIN_MENU_LOOP", mainMenuLoop},
    {Screen::NAVIGATE, "NAVIGATE", menuNavigate},
    {Screen::KEYBOARD_MODE, "KEYBOARD_MODE", keyboardMode},
    {Screen::EDIT_MYCALL, "EDIT_MYCALL", editMyCall},
    {Screen::MISC_OPTIONS, "MISC_OPTIONS", miscOptions},
    {Screen::QUIT, "QUIT", quitProgram},
    {Screen::SELECT_PORT, "SELECT_PORT", selectPort},
    {Screen::TOGGLE_SIDETONE, "TOGGLE_SIDETONE", toggleSidetone},
    {Screen::SET_FREQUENCY, "SET_FREQUENCY", enterToneFrequency},
    {Screen::EDIT_CUSTOM_CQ, "EDIT_CUSTOM_CQ", editCustomCq},
    {Screen::EDIT_MEMORY_1, "EDIT_MEMORY_1", editMemory1},
    {Screen::EDIT_MEMORY_2, "EDIT_MEMORY_2", editMemory2},
    {Screen::SELECT_WEIGHT, "SELECT_WEIGHT", selectWeight},
    {Screen::SAVE, "SAVE", saveFromMenu},
    {Screen::HELP_MENU, "HELP_MENU", helpMenu},
    {Screen::EDIT_WORKING_CALL, "EDIT_WORKING_CALL", editWorkingCall},
    {Screen::SET_SPEED, "SET_SPEED", enterSpeed},
    {Screen::TUNE_TRANSMITTER, "TUNE_TRANSMITTER", tuneTransmitter},
    {Screen::LOG_MENU, "LOG_MENU", logMenu},
    {Screen::SEARCH_BY_CALL, "SEARCH_BY_CALL", searchByCall},
    {Screen::SEARCH_BY_STATE, "SEARCH_BY_STATE", searchByState},
    {Screen::SEARCH_BY_DATE, "SEARCH_BY_DATE", searchByDate},
    {Screen::SEARCH_DX, "SEARCH_DX", searchDx},
    {Screen::SEARCH_NOTES, "SEARCH_NOTES", searchNotes},
    {Screen::STATE_TOTALS, "STATE_TOTALS", stateTotals},
    {Screen::FINISH_ENTRIES, "FINISH_ENTRIES", finishEntries},
    {Screen::PRINT_LOG, "PRINT_LOG", printLog},
    {Screen::END, "END", endOfRun},
}};

// Row i must carry the enum value i. A row left out at the end is zero-filled, so its screen reads
// 0 instead of its index and the build stops before a null function could be called.
constexpr bool tableInEnumOrder() {
  for (size_t i = 0; i < kScreens.size(); ++i)
    if (static_cast<size_t>(kScreens[i].screen) != i) return false;
  return true;
}
static_assert(tableInEnumOrder(), "screen table out of step with the Screen enum");

}  // namespace

// The index is not checked: the value must be below Screen::COUNT.
ScreenFunction screenFunction(Screen screen) { return kScreens[static_cast<size_t>(screen)].run; }

const char* screenName(Screen screen) { return kScreens[static_cast<size_t>(screen)].name; }

// With a limit of 2 from START_OPERATING, startOperating runs, then showMainMenu, and 2 is
// returned whatever screen came next. Starting at END returns 0.
uint64_t runScreens(Station& station, Screen first, uint64_t limit) {
  uint64_t count = 0;
  Screen next = first;
  while (next != Screen::END && count < limit) {
    next = screenFunction(next)(station);
    ++count;
  }
  return count;
}

}  // namespace tavrin
