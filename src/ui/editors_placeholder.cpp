// Temporary definitions until the text editors and help land; deleted by them.
#include "core/station.h"
#include "ui/help_viewer.h"
#include "ui/text_editors.h"
namespace tavrin {
Screen editCustomCq(Station&) { return Screen::MAIN_MENU; }
void editMemory(Station&, int) {}
Screen editMemory1(Station&) { return Screen::MAIN_MENU; }
Screen editMemory2(Station&) { return Screen::MAIN_MENU; }
Screen helpMenu(Station&) { return Screen::MAIN_MENU; }
void showHelpTopic(Station&, const std::string&) {}
}  // namespace tavrin
