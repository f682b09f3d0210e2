#include "platform/terminal/terminal_console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include "platform/terminal/priority_mutex.h"
#include "platform/terminal/screen_painter.h"

namespace tavrin {

struct TerminalConsole::SavedMode {
  termios mode{};
  SCREEN* screen = nullptr;
  FILE* output = nullptr;  // ncurses' stream, on a descriptor of its own
  int outputFd = -1;       // that descriptor: the signal path points it at nullFd
  int nullFd = -1;         // /dev/null
  int signalFd = -1;       // the terminal opened again, non-blocking, for the signal path
  int terminalFd = -1;     // what outputFd was: put back there after a stop
};

namespace {

constexpr int kMaxReadsPerCall = 16;  // a flood of pasted text cannot hold up a step
constexpr int kSizeCheckMillis = 200;   // how often an idle render thread looks for a resize
constexpr int kMaxBellsOwed = 4;        // bells rung while the terminal was held up: a few, not all
constexpr int64_t kSignalRestoreNanos = 3000000000;  // how long a signal waits for a held-up terminal
constexpr long kSignalRetryNanos = 2000000;
constexpr int64_t kPollSlackDivisor = 200;  // a niced task's poll slack: 0.5 % of the timeout

void closeIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A terminfo string, or "" when the terminal has none; padding ("$<5>") removed.
std::string terminfoString(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return "";
  std::string text = value;
  for (size_t at = text.find("$<"); at != std::string::npos; at = text.find("$<", at)) {
    size_t end = text.find('>', at);
    if (end == std::string::npos) break;
    text.erase(at, end - at + 1);
  }
  return text;
}

// The terminal's own key sequences, as its description gives them.
std::vector<KeySequence> terminfoKeys() {
  struct Named {
    const char* capability;
    std::string key;
  };
  const Named names[] = {
      {"kf1", extendedKey(scan::F1)},     {"kf2", extendedKey(scan::F2)},
      {"kf3", extendedKey(scan::F3)},     {"kf4", extendedKey(scan::F4)},
      {"kf5", extendedKey(scan::F5)},     {"kf6", extendedKey(scan::F6)},
      {"kf7", extendedKey(scan::F7)},     {"kf8", extendedKey(scan::F8)},
      {"kf9", extendedKey(scan::F9)},     {"kf10", extendedKey(scan::F10)},
      {"kf11", extendedKey(scan::F11)},   {"kf12", extendedKey(scan::F12)},
      {"kcuu1", extendedKey(scan::UP)},   {"kcud1", extendedKey(scan::DOWN)},
      {"kcuf1", extendedKey(scan::RIGHT)}, {"kcub1", extendedKey(scan::LEFT)},
      {"khome", extendedKey(scan::HOME)}, {"kend", extendedKey(scan::END)},
      {"kpp", extendedKey(scan::PGUP)},   {"knp", extendedKey(scan::PGDN)},
      {"kich1", extendedKey(scan::INS)},  {"kdch1", extendedKey(scan::DEL)},
      {"ka1", extendedKey(scan::HOME)},   {"ka3", extendedKey(scan::PGUP)},
      {"kc1", extendedKey(scan::END)},    {"kc3", extendedKey(scan::PGDN)},
      {"kbs", "\x08"},                    {"kent", "\r"},
  };
  std::vector<KeySequence> keys;
  for (const Named& named : names) {
    std::string bytes = terminfoString(named.capability);
    if (bytes.size() >= 2 && bytes[0] == '\x1b') keys.push_back({bytes, named.key});
  }
  return keys;
}

std::string printableText(const char* text) {
  std::string out;
  for (const char* p = text; p && *p && out.size() < 64; ++p)
    out += (*p >= 32 && *p < 127) ? *p : '?';
  return out;
}

}  // namespace

// The render thread and what it shares with the program thread.
struct TerminalConsole::Renderer {
  // Shared, under `mutex`: the newest screen not yet taken, the bells to
  // ring and the request to finish.
  PriorityInheritingMutex mutex;
  ScreenModel pending;
  bool pendingFresh = false;
  int bellsOwed = 0;
  bool stopping = false;
  int wakeFd = -1;  // an eventfd the program thread bumps after each hand-over
  // Set by the signal path after a stop: take the terminal back, draw it all.
  std::atomic<bool> resumePending{false};
  // The terminal is smaller than the screen: the message stands in its place.
  std::atomic<bool> tooSmall{false};
  int terminalFd = -1;  // the terminal, to point outputFd at again
  int nullFd = -1;      // /dev/null, for ncurses' farewell to a terminal already given back

  pthread_t thread{};
  bool running = false;

  // The render thread's own while it runs.
  ScreenModel frame;  // the screen being shown
  bool haveFrame = false;
  ScreenPainter painter;

  void wake() const {
    uint64_t one = 1;
    ssize_t ignored = ::write(wakeFd, &one, sizeof one);  // non-blocking: never waits
    (void)ignored;
  }
  bool startThread();
  static void* threadMain(void* self);
  void run();
  void takeTerminalBack();
};

void* TerminalConsole::Renderer::threadMain(void* self) {
  // Ordinary timer slack: this thread has no deadlines to meet.
  prctl(PR_SET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
  try {
    static_cast<Renderer*>(self)->run();
  } catch (...) {
    // Out of memory for a glyph: the screen stops changing, the keying goes on.
  }
  return nullptr;
}

// The render thread runs with ordinary scheduling, whatever the program
// thread runs at, and with every signal that is not a fault of its own held
// back: signals are then handled on the program thread (the one that keys),
// and the render thread's writes are never cut short by them.
bool TerminalConsole::Renderer::startThread() {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  sched_param ordinary{};
  ordinary.sched_priority = 0;
  pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
  pthread_attr_setschedpolicy(&attributes, SCHED_OTHER);
  pthread_attr_setschedparam(&attributes, &ordinary);
  sigset_t heldBack, previous;
  sigfillset(&heldBack);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) sigdelset(&heldBack, fault);
  pthread_sigmask(SIG_BLOCK, &heldBack, &previous);
  int result = pthread_create(&thread, &attributes, threadMain, this);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  pthread_attr_destroy(&attributes);
  if (result != 0) {
    errno = result;
    return false;
  }
  pthread_setname_np(thread, "tavrin-render");
  running = true;
  return true;
}

TerminalConsole::TerminalConsole(Clock& clock)
    : Console(clock),
      savedMode_(std::make_unique<SavedMode>()),
      renderer_(std::make_unique<Renderer>()),
      decoder_(std::make_unique<KeyDecoder>()) {}

TerminalConsole::~TerminalConsole() { stop(); }

bool TerminalConsole::start(std::string& error) {
  if (active_) return true;
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    error = "Tavrin runs full screen: standard input and output must both be a terminal.";
    return false;
  }
  // The character set only: numbers are written to the screen and to cw.dat
  // with a decimal point whatever the operator's language.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  Renderer& renderer = *renderer_;
  renderer.painter.utf8 = codeset && std::strcmp(codeset, "UTF-8") == 0;
  SavedMode& saved = *savedMode_;
  if (::tcgetattr(STDIN_FILENO, &saved.mode) != 0) {
    error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return false;
  }
  // ncurses writes through a descriptor of its own, so that the signal path
  // can silence it without touching standard output.
  saved.outputFd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  saved.output = saved.outputFd >= 0 ? ::fdopen(saved.outputFd, "w") : nullptr;
  if (!saved.output) {
    error = std::string("cannot write to the terminal: ") + std::strerror(errno);
    closeIfOpen(saved.outputFd);
    return false;
  }
  saved.screen = newterm(nullptr, saved.output, stdin);
  if (!saved.screen) {
    std::fclose(saved.output);
    saved.output = nullptr;
    saved.outputFd = -1;
    const char* type = std::getenv("TERM");
    error = "the terminal type \"" + printableText(type) +
            "\" is not known here; set TERM to the type of this terminal.";
    return false;
  }
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // Keys are read on the program's own thread: ncurses need not look for
  // them while it draws (it would poll between lines and write each piece
  // of a frame on its own, and leave a frame half drawn when a key waits).
  typeahead(-1);
  keypad(stdscr, TRUE);  // cursor and function keys in the mode terminfo describes
  // Ctrl-Z would stop the program with the key line perhaps down, and Ctrl-S
  // would freeze the screen: both are ordinary keys here.  Ctrl-C still ends
  // the program (the key is released on the way out).
  termios mode{};
  if (::tcgetattr(STDIN_FILENO, &mode) == 0) {
    mode.c_cc[VSUSP] = _POSIX_VDISABLE;
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    def_prog_mode();
  }
  decoder_ = std::make_unique<KeyDecoder>(terminfoKeys());
  std::string reset = terminfoString("sgr0") + terminfoString("cnorm") + terminfoString("rmkx") +
                      terminfoString("rmcup");
  // CAN first: a signal may cut an escape sequence of ours in half, and the
  // terminal must not read the reset as the rest of it.
  if (reset.empty()) reset = "\x1b[0m\x1b[?25h\x1b[?1049l";
  resetSequence_ = std::string(1, '\x18') + reset;
  // The signal path's own way to the terminal: a second opening of it that
  // never blocks, so that a terminal taking no output cannot hold up the end.
  if (const char* name = ::ttyname(STDOUT_FILENO))
    saved.signalFd = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  saved.nullFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  saved.terminalFd = ::fcntl(saved.outputFd, F_DUPFD_CLOEXEC, 3);

  renderer.painter.startOn(saved.outputFd);
  renderer.terminalFd = saved.terminalFd;
  renderer.nullFd = saved.nullFd;
  renderer.resumePending = false;
  renderer.haveFrame = false;
  renderer.pendingFresh = false;
  renderer.bellsOwed = 0;
  renderer.stopping = false;
  renderer.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (renderer.wakeFd < 0 || !renderer.startThread()) {
    error = std::string("cannot start drawing the screen: ") + std::strerror(errno);
    giveBackTerminal();
    return false;
  }
  handedAny_ = false;
  active_ = true;
  present();
  return true;
}

void TerminalConsole::stop() {
  if (!active_) return;
  Renderer& renderer = *renderer_;
  if (renderer.running) {
    handOverScreen();  // the screen as it stands is the last one shown
    {
      std::lock_guard<PriorityInheritingMutex> lock(renderer.mutex);
      renderer.stopping = true;
    }
    renderer.wake();
    pthread_join(renderer.thread, nullptr);
    renderer.running = false;
  }
  giveBackTerminal();
}

void TerminalConsole::giveBackTerminal() {
  SavedMode& saved = *savedMode_;
  endwin();
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved.mode);
  std::fflush(stdout);
  // From here on the signal path leaves the descriptors below alone.
  active_ = false;
  delscreen(saved.screen);
  saved.screen = nullptr;
  std::fclose(saved.output);  // closes outputFd
  saved.output = nullptr;
  saved.outputFd = -1;
  renderer_->painter.outputFd = -1;
  closeIfOpen(saved.signalFd);
  closeIfOpen(saved.nullFd);
  closeIfOpen(saved.terminalFd);
  renderer_->terminalFd = renderer_->nullFd = -1;
  closeIfOpen(renderer_->wakeFd);
}

void TerminalConsole::restoreInSignalHandler() const noexcept {
  if (!active_.load()) return;
  const SavedMode& saved = *savedMode_;
  // The render thread's output goes nowhere from here on.  A write of its
  // already under way holds the terminal until it is done, so the reset
  // still comes after it.
  if (saved.outputFd >= 0 && saved.nullFd >= 0) ::dup2(saved.nullFd, saved.outputFd);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved.mode);
  const int fd = saved.signalFd >= 0 ? saved.signalFd : STDOUT_FILENO;
  timespec began{};
  ::clock_gettime(CLOCK_MONOTONIC, &began);
  const char* bytes = resetSequence_.data();
  size_t left = resetSequence_.size();
  while (left > 0) {
    ssize_t written = ::write(fd, bytes, left);
    if (written > 0) {
      bytes += written;
      left -= static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      // The terminal's buffer is full, or the render thread is still in a write.
      timespec now{};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      int64_t waited = (now.tv_sec - began.tv_sec) * INT64_C(1000000000) + (now.tv_nsec - began.tv_nsec);
      if (waited >= kSignalRestoreNanos) break;
      timespec pause{0, kSignalRetryNanos};
      ::nanosleep(&pause, nullptr);
      continue;
    }
    break;
  }
}

void TerminalConsole::resumeInSignalHandler() noexcept {
  if (!active_.load()) return;
  noteResumedAfterStop();
  renderer_->resumePending.store(true);
  renderer_->wake();
}

void TerminalConsole::present() {
  if (!active_) return;
  if (handedAny_ && screen_.changeCount() == handedChange_ && screen_.cursorRow() == handedCursorRow_ &&
      screen_.cursorColumn() == handedCursorColumn_)
    return;
  handOverScreen();
}

void TerminalConsole::handOverScreen() {
  Renderer& renderer = *renderer_;
  {
    // A copy into buffers of the same size: no allocation, no waiting on the terminal.
    std::lock_guard<PriorityInheritingMutex> lock(renderer.mutex);
    renderer.pending = screen_;
    renderer.pendingFresh = true;
  }
  handedAny_ = true;
  handedChange_ = screen_.changeCount();
  handedCursorRow_ = screen_.cursorRow();
  handedCursorColumn_ = screen_.cursorColumn();
  renderer.wake();
}

void TerminalConsole::ringBell() {
  Renderer& renderer = *renderer_;
  if (active_ && renderer.running) {
    {
      std::lock_guard<PriorityInheritingMutex> lock(renderer.mutex);
      if (renderer.bellsOwed < kMaxBellsOwed) ++renderer.bellsOwed;
    }
    renderer.wake();
  } else {
    ssize_t ignored = ::write(STDOUT_FILENO, "\a", 1);
    (void)ignored;
  }
}

void TerminalConsole::Renderer::run() {
  for (;;) {
    if (resumePending.exchange(false)) takeTerminalBack();
    bool fresh = false, finish = false;
    int bells = 0;
    {
      std::lock_guard<PriorityInheritingMutex> lock(mutex);
      if (pendingFresh) {
        std::swap(frame, pending);  // moves buffers; the next hand-over reuses the old frame's
        pendingFresh = false;
        fresh = true;
      }
      bells = bellsOwed;
      bellsOwed = 0;
      finish = stopping;
    }
    if (fresh) haveFrame = true;
    if (haveFrame) {
      // Known before the message is drawn: once it can be seen, keys are shut out.
      tooSmall.store(!painter.fitsTerminal());
      painter.show(frame);  // also follows a resize when nothing else changed
    }
    for (; bells > 0; --bells) ::beep();
    if (finish) return;
    pollfd nudge{wakeFd, POLLIN, 0};
    if (::poll(&nudge, 1, kSizeCheckMillis) > 0) {
      uint64_t count = 0;
      ssize_t ignored = ::read(wakeFd, &count, sizeof count);
      (void)ignored;
    }
  }
}

// After a stop the terminal was given back behind ncurses' back: end its
// mode the ordinary way (its farewell, and whatever was left of a frame cut
// short by the stop, go nowhere), so that the next refresh sets the
// program's mode, the full-screen mode and the keypad again, and draws
// every cell.
void TerminalConsole::Renderer::takeTerminalBack() {
  if (nullFd >= 0) ::dup2(nullFd, painter.outputFd);
  endwin();
  if (terminalFd >= 0) ::dup2(terminalFd, painter.outputFd);
  clearok(curscr, TRUE);
  refresh();
  painter.drawAllNext();
}

void TerminalConsole::readTerminalBytes() {
  for (int reads = 0; reads < kMaxReadsPerCall; ++reads) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready = ::poll(&input, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    if (input.revents & POLLIN) {
      char buffer[256];
      ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (got > 0) {
        decoder_->feed(std::string_view(buffer, static_cast<size_t>(got)), clock().monotonicMicros());
        continue;
      }
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      terminalClosed();  // end of input, or EIO: the terminal is gone
      return;
    }
    if (input.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      terminalClosed();
      return;
    }
    return;
  }
}

void TerminalConsole::terminalClosed() {
  // The same way out as the hang-up signal: the exit guard releases the key
  // and ends the program.  Without a guard, end through the normal path.
  std::raise(SIGHUP);
  stop();
  throw std::runtime_error("the terminal has closed");
}

void TerminalConsole::takeInKeys(std::deque<std::string>& queue) {
  if (!active_) return;
  readTerminalBytes();
  for (std::string& key : decoder_->takeKeys(clock().monotonicMicros())) {
    // While the screen cannot be shown the operator cannot see what a key
    // would do: while operating, only the abort keys count.
    if (renderer_->tooSmall.load() && abortKeyTrapOn() && !isAbortKey(key)) continue;
    queue.push_back(std::move(key));
  }
}

void TerminalConsole::waitForInput(int64_t deadlineMicros) {
  int64_t until = deadlineMicros;
  // A lone ESC becomes the Escape key when its delay runs out: wake for that.
  if (int64_t escape = decoder_->pendingDeadline(); escape >= 0 && escape < until) until = escape;
  int64_t now = clock().monotonicMicros();
  if (until <= now) return;
  if (!active_) {
    clock().sleepUntil(until);
    return;
  }
  // For a task without real-time priority the kernel lets a poll end later
  // than its timeout by 0.1 % of it (0.5 % when the task is niced), whatever
  // the timer slack is set to: a 480 ms poll may wake half a millisecond
  // late, past the spin before a key edge.  Ask for that much less; the
  // caller comes back for the rest, with a poll short enough that its own
  // slack is next to nothing.
  int64_t wait = until - now;
  wait -= wait / kPollSlackDivisor + 1;
  if (wait <= 0) return;
  timespec timeout{static_cast<time_t>(wait / 1000000), static_cast<long>((wait % 1000000) * 1000)};
  pollfd input{STDIN_FILENO, POLLIN, 0};
  ::ppoll(&input, 1, &timeout, nullptr);
}

}  // namespace tavrin
