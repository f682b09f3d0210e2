/*
 * Runs a program as a child on a pseudo-terminal and keeps what it prints as a libvterm screen
 * that callers search for text. Output enters through pump() alone, and the waiting loops in
 * waitForText(), type() and finish() call it, so a child that prints a lot is not left blocked on
 * a full terminal. start() sets the descriptor and process id that the rest work on; finish() sets
 * both back to -1, so calling it again does nothing.
 */
#include "terminal_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>

namespace tavrin::bench {

namespace {
constexpr int kRows = 25;
constexpr int kColumns = 80;
}  // namespace

int64_t monotonicMicrosNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// When the link cannot be read, the path is empty and the result is the bare relative name
// "tavrin".
std::string programBesideBench() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (self.parent_path() / "tavrin").string();
}

bool findOrdinaryUser(OrdinaryUser& user) {
  if (const passwd* entry = ::getpwnam("nobody")) {
    user = {entry->pw_uid, entry->pw_gid, entry->pw_name};
    return true;
  }
  ::setpwent();
  for (const passwd* entry = ::getpwent(); entry; entry = ::getpwent()) {
    if (entry->pw_uid >= 1000) {
      user = {entry->pw_uid, entry->pw_gid, entry->pw_name};
      ::endpwent();
      return true;
    }
  }
  ::endpwent();
  return false;
}

TerminalProgram::TerminalProgram() {
  vterm_ = vterm_new(kRows, kColumns);
  vterm_set_utf8(vterm_, 1);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_reset(screen_, 1);
}

// finish() goes first because it may still pump output into vterm_. The screen belongs to vterm_
// and is freed with it.
TerminalProgram::~TerminalProgram() {
  finish();
  vterm_free(vterm_);
}

bool TerminalProgram::start(const Options& options, std::string& error) {
  winsize size{};
  size.ws_row = kRows;
  size.ws_col = kColumns;
  // Taken before the fork, so a measured start-up includes the fork and the child's own
  // preparation.
  startedMicros_ = monotonicMicrosNow();
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) {
    error = std::string("forkpty: ") + std::strerror(errno);
    return false;
  }
  if (pid_ == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    for (const auto& [name, value] : options.environment) ::setenv(name.c_str(), value.c_str(), 1);
    if (::chdir(options.folder.c_str()) != 0) ::_exit(126);
    if (options.runAs && ::geteuid() == 0) {
      // Groups go first, then gid, then uid: once the uid has changed, the process may no longer
      // change the others.
      if (::setgroups(0, nullptr) != 0 || ::setgid(options.runAs->gid) != 0 || ::setuid(options.runAs->uid) != 0)
        ::_exit(126);
    }
    ::execl(options.binary.c_str(), options.binary.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  // This says only that the fork worked. A failed folder change or exec shows later, as the
  // child's exit with 126 or 127.
  return true;
}

void TerminalProgram::pump(int64_t waitMicros) {
  if (master_ < 0) return;
  pollfd output{master_, POLLIN, 0};
  // Rounded up: 500 microseconds become 1 ms. Rounding down would give 0 and turn a caller's last
  // fraction of a millisecond into a busy loop.
  int timeoutMillis = static_cast<int>((waitMicros + 999) / 1000);
  if (::poll(&output, 1, timeoutMillis) <= 0) return;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got > 0) {
      vterm_input_write(vterm_, buffer, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return;  // EAGAIN: all taken in; EIO: the program has gone
  }
}

std::string TerminalProgram::screenText() const {
  std::string text;
  std::vector<char> row(kColumns * 4 + 1);
  for (int r = 0; r < kRows; ++r) {
    VTermRect rect{r, r + 1, 0, kColumns};
    size_t length = vterm_screen_get_text(screen_, row.data(), row.size() - 1, rect);
    text.append(row.data(), length);
    text += '\n';
  }
  return text;
}

bool TerminalProgram::waitForText(const std::string& text, int64_t timeoutMicros) {
  int64_t limit = monotonicMicrosNow() + timeoutMicros;
  for (;;) {
    // Looked at before pumping, so text already shown is found even with a timeout of 0. Rows are
    // separated by newlines, so a phrase wrapped onto the next row does not match.
    if (screenText().find(text) != std::string::npos) {
      foundMicros_ = monotonicMicrosNow();
      return true;
    }
    int64_t left = limit - monotonicMicrosNow();
    if (left <= 0) return false;
    pump(std::min<int64_t>(left, 20000));
  }
}

void TerminalProgram::type(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (put > 0) {
      done += static_cast<size_t>(put);
      continue;
    }
    if (put < 0 && errno != EAGAIN && errno != EINTR) return;
    pump(1000);  // the program is taking in what came before
  }
}

int64_t TerminalProgram::cpuMicros() const {
  clockid_t cpuClock;
  if (pid_ <= 0 || ::clock_getcpuclockid(pid_, &cpuClock) != 0) return -1;
  timespec ts;
  if (::clock_gettime(cpuClock, &ts) != 0) return -1;
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void TerminalProgram::finish() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Three seconds of grace. Pumping meanwhile lets a program that is still writing its last
    // output get to its end.
    int64_t limit = monotonicMicrosNow() + 3000000;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (monotonicMicrosNow() > limit) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      pump(10000);
    }
    pid_ = -1;
  }
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

}  // namespace tavrin::bench
