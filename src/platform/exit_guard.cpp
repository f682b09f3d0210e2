#include "platform/exit_guard.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/devices.h"
#include "platform/terminal_console.h"

namespace tavrin {

namespace {

// The signal handlers' registry: set once before the handlers go in, only
// read after that.
Devices* guardedDevices = nullptr;
TerminalConsole* guardedConsole = nullptr;
long keyingThread = 0;  // the thread that installed the guard: the one that keys

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT,
                                  SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

long currentThread() { return ::syscall(SYS_gettid); }

// Only async-signal-safe work here: the key line goes up first (it matters
// most), then the terminal is put back, then the signal takes its default
// course so the program ends the way the signal says.  The terminal's own
// thread holds back every signal, but a fault there (or a signal taken by a
// library's thread) runs this beside a keying thread that goes on: the key
// goes up once more after the terminal, which may take a while.
void onEndingSignal(int signalNumber) {
  if (guardedDevices) guardedDevices->emergencyKeyUp();
  if (guardedConsole) guardedConsole->restoreInSignalHandler();
  if (guardedDevices && currentThread() != keyingThread) guardedDevices->emergencyKeyUp();
  // The handler was reset to the default on entry (SA_RESETHAND) and the
  // signal is not held back while it runs (SA_NODEFER): this ends the program.
  ::raise(signalNumber);
  ::_exit(128 + signalNumber);
}

}  // namespace

void installExitGuard(Devices& devices, TerminalConsole& console) {
  guardedDevices = &devices;
  guardedConsole = &console;
  keyingThread = currentThread();
  struct sigaction action {};
  action.sa_handler = onEndingSignal;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int signalNumber : kEndingSignals) {
    // Other signals wait until this one has done its work; this one itself
    // must not, or re-raising it could not end the program.
    sigfillset(&action.sa_mask);
    sigdelset(&action.sa_mask, signalNumber);
    ::sigaction(signalNumber, &action, nullptr);
  }
  // A write to a terminal that has gone away must be an error, not the end.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

void releaseOnExit() {
  if (guardedDevices) guardedDevices->emergencyKeyUp();
  if (guardedConsole) guardedConsole->stop();
}

}  // namespace tavrin
