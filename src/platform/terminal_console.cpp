#include "platform/terminal_console.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

namespace tavrin {

struct TerminalConsole::SavedMode {
  termios mode{};
  SCREEN* screen = nullptr;
};

namespace {

constexpr int kMaxReadsPerCall = 16;  // a flood of pasted text cannot hold up a step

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

// For a terminal whose locale cannot show UTF-8: the nearest ASCII.
std::string asciiGlyph(const std::string& glyph) {
  if (glyph.size() == 1) return glyph;
  if (glyph == "\xE2\x94\x80") return "-";                         // light horizontal
  if (glyph == "\xE2\x95\x90") return "=";                         // double horizontal
  if (glyph == "\xE2\x94\x82" || glyph == "\xE2\x95\x91") return "|";  // vertical
  if (glyph == "\xC2\xB7") return ".";                             // the control-byte placeholder
  return "+";
}

std::string printableText(const char* text) {
  std::string out;
  for (const char* p = text; p && *p && out.size() < 64; ++p)
    out += (*p >= 32 && *p < 127) ? *p : '?';
  return out;
}

}  // namespace

std::string terminalTooSmallMessage(int width, int height) {
  return "Tavrin needs a terminal of at least 80 x 25; this one is " + std::to_string(width) +
         " x " + std::to_string(height) + ".";
}

TerminalConsole::TerminalConsole(Clock& clock)
    : Console(clock),
      savedMode_(std::make_unique<SavedMode>()),
      decoder_(std::make_unique<KeyDecoder>()),
      shownGlyphs_(kRows * kColumns),
      shownInverted_(kRows * kColumns, false) {}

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
  utf8_ = codeset && std::strcmp(codeset, "UTF-8") == 0;
  if (::tcgetattr(STDIN_FILENO, &savedMode_->mode) != 0) {
    error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return false;
  }
  savedMode_->screen = newterm(nullptr, stdout, stdin);
  if (!savedMode_->screen) {
    const char* type = std::getenv("TERM");
    error = "the terminal type \"" + printableText(type) +
            "\" is not known here; set TERM to the type of this terminal.";
    return false;
  }
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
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
  resetSequence_ = "\x18" + (reset.empty() ? std::string("\x1b[0m\x1b[?25h\x1b[?1049l") : reset);
  columns_ = 0;
  rows_ = 0;
  redrawAll_ = true;
  active_ = true;
  present();
  return true;
}

void TerminalConsole::stop() {
  if (!active_.exchange(false)) return;
  endwin();
  ::tcsetattr(STDIN_FILENO, TCSANOW, &savedMode_->mode);
  std::fflush(stdout);
  delscreen(savedMode_->screen);
  savedMode_->screen = nullptr;
}

void TerminalConsole::restoreInSignalHandler() const noexcept {
  if (!active_.load()) return;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &savedMode_->mode);
  const char* bytes = resetSequence_.data();
  size_t left = resetSequence_.size();
  while (left > 0) {
    ssize_t written = ::write(STDOUT_FILENO, bytes, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    bytes += written;
    left -= static_cast<size_t>(written);
  }
}

bool TerminalConsole::checkSize() {
  winsize size{};
  int width = COLS, height = LINES;
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    width = size.ws_col;
    height = size.ws_row;
  }
  if (width != columns_ || height != rows_) {
    if (width != COLS || height != LINES) resizeterm(height, width);
    columns_ = width;
    rows_ = height;
    redrawAll_ = true;
  }
  return columns_ >= kColumns && rows_ >= kRows;
}

void TerminalConsole::present() {
  if (!active_) return;
  bool bigEnough = checkSize();
  if (!redrawAll_ && !bigEnough) return;
  if (!bigEnough) {
    drawTooSmall();
  } else if (redrawAll_ || screen_.changeCount() != shownChange_) {
    drawModel();
  } else if (screen_.cursorRow() != shownCursorRow_ || screen_.cursorColumn() != shownCursorColumn_) {
    placeCursor();  // moving the cursor alone leaves the cells as they are
    refresh();
  }
  redrawAll_ = false;
}

void TerminalConsole::drawTooSmall() {
  attrset(A_NORMAL);
  erase();
  curs_set(0);
  std::string message = terminalTooSmallMessage(columns_, rows_);
  // One line when it fits; else the two halves on lines of their own, each
  // broken at blanks to fit the width.
  std::vector<std::string> parts = {message};
  if (static_cast<int>(message.size()) > columns_) {
    size_t split = message.find("; ");
    parts = {message.substr(0, split + 1), message.substr(split + 2)};
  }
  int row = 0;
  for (const std::string& part : parts) {
    size_t at = 0;
    while (at < part.size() && row < rows_) {
      size_t take = std::min(part.size() - at, static_cast<size_t>(columns_));
      if (at + take < part.size()) {
        size_t blank = part.rfind(' ', at + take);
        if (blank != std::string::npos && blank > at) take = blank - at;
      }
      mvaddnstr(row++, 0, part.c_str() + at, static_cast<int>(take));
      at += take;
      while (at < part.size() && part[at] == ' ') ++at;
    }
  }
  refresh();
  // Whatever was on the screen is gone: draw every cell when it grows again.
  for (std::string& glyph : shownGlyphs_) glyph.clear();
}

void TerminalConsole::drawModel() {
  if (redrawAll_) {
    attrset(A_NORMAL);
    erase();
    for (std::string& glyph : shownGlyphs_) glyph.clear();
  }
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      size_t index = static_cast<size_t>((row - 1) * kColumns + (column - 1));
      std::string glyph = screen_.glyph(row, column);
      bool inverted = screen_.cell(row, column).inverted;
      if (glyph == shownGlyphs_[index] && inverted == shownInverted_[index]) continue;
      attrset(inverted ? A_REVERSE : A_NORMAL);
      mvaddstr(row - 1, column - 1, utf8_ ? glyph.c_str() : asciiGlyph(glyph).c_str());
      shownGlyphs_[index] = std::move(glyph);
      shownInverted_[index] = inverted;
    }
  }
  attrset(A_NORMAL);
  placeCursor();
  refresh();
  shownChange_ = screen_.changeCount();
}

void TerminalConsole::placeCursor() {
  shownCursorRow_ = screen_.cursorRow();
  shownCursorColumn_ = screen_.cursorColumn();
  curs_set(1);
  move(std::clamp(shownCursorRow_, 1, kRows) - 1, std::clamp(shownCursorColumn_, 1, kColumns) - 1);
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
  for (std::string& key : decoder_->takeKeys(clock().monotonicMicros())) queue.push_back(std::move(key));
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
  int64_t wait = until - now;
  timespec timeout{static_cast<time_t>(wait / 1000000), static_cast<long>((wait % 1000000) * 1000)};
  pollfd input{STDIN_FILENO, POLLIN, 0};
  ::ppoll(&input, 1, &timeout, nullptr);
}

void TerminalConsole::ringBell() {
  if (active_) {
    beep();
  } else {
    ssize_t ignored = ::write(STDOUT_FILENO, "\a", 1);
    (void)ignored;
  }
}

}  // namespace tavrin
