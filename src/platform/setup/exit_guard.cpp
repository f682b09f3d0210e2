#include "platform/setup/exit_guard.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <iterator>

#include "platform/ports/devices.h"
#include "platform/setup/key_guard.h"
#include "platform/terminal/terminal_console.h"

namespace tavrin {

namespace {

// The signal handlers' registry: set once before the handlers go in, only
// read after that.
Devices* guardedDevices = nullptr;
TerminalConsole* guardedConsole = nullptr;
long keyingThread = 0;  // the thread that installed the guard: the one that keys
void (*lastWrite)() noexcept = nullptr;

// Every signal whose default action ends the program (man 7 signal: Term and
// Core), but for KILL, which cannot be caught, and PIPE, which is ignored.
constexpr int kEndingSignals[] = {
    SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGSEGV, SIGABRT, SIGBUS,  SIGFPE,  SIGILL,
    SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGTRAP, SIGSYS,
    SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// The default action stops the program (STOP itself cannot be caught).
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

long currentThread() { return ::syscall(SYS_gettid); }

// Key up, then the terminal.  The terminal's own thread holds back every
// signal, but a fault there (or a signal taken by a library's thread) runs
// this beside a keying thread that goes on: the key goes up once more after
// the terminal, which may take a while.
void keyUpAndGiveBackTerminal() {
  if (guardedDevices) guardedDevices->emergencyKeyUp();
  if (guardedConsole) guardedConsole->restoreInSignalHandler();
  if (guardedDevices && currentThread() != keyingThread) guardedDevices->emergencyKeyUp();
}

// Only async-signal-safe work here: the key line goes up first (it matters
// most), then the terminal is put back, then the signal takes its default
// course so the program ends the way the signal says.
void onEndingSignal(int signalNumber) {
  keyUpAndGiveBackTerminal();
  tellKeyGuardSafe();
  if (lastWrite) lastWrite();
  // The handler was reset to the default on entry (SA_RESETHAND) and the
  // signal is not held back while it runs (SA_NODEFER): this ends the program.
  ::raise(signalNumber);
  ::_exit(128 + signalNumber);
}

// Runs with every signal held back, so that giving the terminal back (which
// a program in the background may only do while TTOU is held back) cannot
// raise another stop.  Then the signal's own action, the stop: its default
// is put in for a moment and the signal let through.  Past the stop (or at
// once, when the system does not stop a program whose shell has gone), the
// terminal is taken again and the screen drawn anew.
void onStopSignal(int signalNumber) {
  int savedErrno = errno;
  keyUpAndGiveBackTerminal();
  struct sigaction stop {}, ours {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(signalNumber, &stop, &ours);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signalNumber);
  ::raise(signalNumber);  // waits, held back, until let through
  ::pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
  ::pthread_sigmask(SIG_BLOCK, &just, nullptr);
  ::sigaction(signalNumber, &ours, nullptr);
  if (guardedConsole) guardedConsole->resumeInSignalHandler();
  errno = savedErrno;
}

// Going on after a stop of any kind (STOP included): the screen is drawn anew.
void onContinue(int) {
  int savedErrno = errno;
  if (guardedConsole) guardedConsole->resumeInSignalHandler();
  errno = savedErrno;
}

void installHandler(int signalNumber, void (*handler)(int), int flags, bool holdItBack) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  // Other signals wait until this one has done its work; an ending signal
  // itself must not, or re-raising it could not end the program.
  sigfillset(&action.sa_mask);
  if (!holdItBack) sigdelset(&action.sa_mask, signalNumber);
  ::sigaction(signalNumber, &action, nullptr);
}

}  // namespace

std::vector<int> guardedEndingSignals() {
  std::vector<int> signals(std::begin(kEndingSignals), std::end(kEndingSignals));
  for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime) signals.push_back(realTime);
  return signals;
}

std::vector<int> guardedStopSignals() { return {std::begin(kStopSignals), std::end(kStopSignals)}; }

void installExitGuard(Devices& devices, TerminalConsole& console) {
  guardedDevices = &devices;
  guardedConsole = &console;
  keyingThread = currentThread();
  for (int signalNumber : guardedEndingSignals())
    installHandler(signalNumber, onEndingSignal, SA_RESETHAND | SA_NODEFER, false);
  for (int signalNumber : kStopSignals) installHandler(signalNumber, onStopSignal, SA_RESTART, true);
  installHandler(SIGCONT, onContinue, SA_RESTART, true);
  // A write to a terminal that has gone away must be an error, not the end.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

void setLastWriteOnEndingSignal(void (*write)() noexcept) { lastWrite = write; }

void releaseOnExit() {
  if (guardedDevices) guardedDevices->emergencyKeyUp();
  tellKeyGuardSafe();
  if (guardedConsole) guardedConsole->stop();
}

}  // namespace tavrin
