// Temporary definitions until the menu shell lands; deleted by it.
#include "core/station.h"
#include "ui/field_editors.h"
#include "ui/main_menu.h"
#include "ui/option_screens.h"
namespace tavrin {
// The return values form a short chain: this one leads to MAIN_MENU_LOOP, mainMenuLoop answers
// QUIT and quitProgram answers END, so the menu is left at once without a key being read.
Screen showMainMenu(Station&) { return Screen::MAIN_MENU_LOOP; }
Screen mainMenuLoop(Station&) { return Screen::QUIT; }
Screen menuNavigate(Station&) { return Screen::MAIN_MENU_LOOP; }
void showHighlight(Station&) {}
void hideHighlight(Station&) {}
Screen quitProgram(Station&) { return Screen::END; }
Screen saveFromMenu(Station&) { return Screen::MAIN_MENU_LOOP; }
Screen editMyCall(Station&) { return Screen::MAIN_MENU; }
Screen editWorkingCall(Station&) { return Screen::MAIN_MENU; }
Screen enterSpeed(Station&) { return Screen::MAIN_MENU; }
Screen enterToneFrequency(Station&) { return Screen::MAIN_MENU; }
Screen toggleSidetone(Station&) { return Screen::MAIN_MENU; }
// The station is left as it is, so the configured speed stays whatever it was before the call.
void setSpeed(Station&, double) {}
void setToneFrequency(Station&, double) {}
Screen selectPort(Station&) { return Screen::MAIN_MENU; }
Screen miscOptions(Station&) { return Screen::MAIN_MENU; }
Screen tuneTransmitter(Station&) { return Screen::MAIN_MENU; }
Screen selectWeight(Station&) { return Screen::MAIN_MENU; }
// Gives "1" whatever the number, the same weight text that a default configuration holds.
std::string weightTextOf(float) { return "1"; }
}  // namespace tavrin
