// Temporary definitions until keyboard mode lands; deleted by it.
#include "core/station.h"
#include "ui/keyboard_mode.h"
#include "ui/macros.h"
namespace tavrin {
Screen keyboardMode(Station&) { return Screen::MAIN_MENU; }
void sendCq3x3(Station&) {}
void sendCustomCq(Station&) {}
void sendCallMessage(Station&) {}
void sendQrzMessage(Station&) {}
void sendComeback(Station&) {}
void sendOverMessage(Station&) {}
void sendMemory(Station&, int) {}
bool repeatCountdown(Station&) { return false; }
}  // namespace tavrin
