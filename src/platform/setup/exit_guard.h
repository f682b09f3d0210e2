#pragma once
// Whatever ends or stops the program, the key line is left up and the
// terminal is restored.  Every signal whose default action ends the program
// (INT, TERM, HUP, QUIT, USR1, USR2, ALRM, VTALRM, PROF, XCPU, XFSZ, IO, PWR,
// STKFLT, the real-time signals), every crash (SEGV, ABRT, BUS, FPE, ILL,
// TRAP, SYS) and the normal way out: key up first, then the terminal, then
// the signal's own action.  The job-control stops (TSTP, TTIN, TTOU): key up,
// terminal restored, stop; on CONT the screen is drawn again and the program
// goes on, the key up until the next element.  PIPE is ignored: a terminal
// that has gone is seen by the writes to it.

#include <vector>

namespace tavrin {

class Devices;
class TerminalConsole;

// Installs the handlers; the objects must live until the program ends.
void installExitGuard(Devices& devices, TerminalConsole& console);
// Normal end: key up, terminal restored.  Safe to call more than once.
void releaseOnExit();
// What a signal that ends the program writes last, after the key and the
// terminal (the transcript's open line): async-signal-safe, set once.
void setLastWriteOnEndingSignal(void (*write)() noexcept);

// The signals the guard ends the program on, and those it stops it on.
std::vector<int> guardedEndingSignals();
std::vector<int> guardedStopSignals();

}  // namespace tavrin
