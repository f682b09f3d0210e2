// Temporary until the terminal front end lands; replaced by it.
#include "platform/exit_guard.h"
#include "platform/devices.h"
namespace tavrin {
namespace { Devices* guardedDevices = nullptr; }
void installExitGuard(Devices& devices, TerminalConsole&) { guardedDevices = &devices; }
void releaseOnExit() { if (guardedDevices) guardedDevices->emergencyKeyUp(); }
}  // namespace tavrin
