#pragma once
// Whatever ends the program, the key line is left up and the terminal is
// restored: signals (INT, TERM, HUP, QUIT), crashes (SEGV, ABRT, BUS, FPE,
// ILL) and the normal way out.

namespace tavrin {

class Devices;
class TerminalConsole;

// Installs the handlers; the objects must live until the program ends.
void installExitGuard(Devices& devices, TerminalConsole& console);
// Normal end: key up, terminal restored.  Safe to call more than once.
void releaseOnExit();

}  // namespace tavrin
