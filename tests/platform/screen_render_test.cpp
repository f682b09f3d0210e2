// The terminal console on a pseudo-terminal, read back through a terminal
// emulator: what the screen model holds is what the terminal shows, keys typed
// at the terminal arrive decoded, and the terminal is handed back as it was.

#include <gtest/gtest.h>

#ifdef TAVRIN_HAVE_VTERM

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/ports/devices.h"
#include "platform/setup/exit_guard.h"
#include "platform/sidetone/silent_tone.h"
#include "platform/ports/simulated_port.h"
#include "platform/ports/step_timer.h"
#include "platform/time/system_clock.h"
#include "platform/terminal/terminal_console.h"

namespace tavrin {
namespace {

constexpr int kTerminalEnded = 41;  // the child's exit code once its terminal has gone

// Runs `body` in a child on a new pseudo-terminal of the given size and
// feeds everything it writes to an emulated screen.
class PtyConsole {
 public:
  PtyConsole(int columns, int rows, const std::function<int()>& body) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("LANG", "C.UTF-8", 1);
      ::unsetenv("LC_ALL");
      ::_exit(body());
    }
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~PtyConsole() {
    if (master_ >= 0) ::close(master_);
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    vterm_free(vt_);
  }

  // Reads the child's output until the condition holds on what has come (or
  // the output ends, or ten seconds pass).
  bool readUntil(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) return condition();  // the child has closed its terminal
      output_.append(buffer, static_cast<size_t>(got));
      vterm_input_write(vt_, buffer, static_cast<size_t>(got));
    }
    return true;
  }
  void type(const std::string& bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  void hangUp() {
    ::close(master_);
    master_ = -1;
  }
  int exitCode() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  // The emulated screen, rows and columns from 1 as the model counts them.
  std::string text(int row, int column) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    std::string utf8;
    uint32_t c = cell.chars[0];
    if (c == 0) return " ";
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
    return utf8;
  }
  std::string rowText(int row, int from, int count) const {
    std::string out;
    for (int c = from; c < from + count; ++c) out += text(row, c);
    return out;
  }
  bool reverse(int row, int column) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell.attrs.reverse;
  }
  std::pair<int, int> cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row + 1, pos.col + 1};
  }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool exited_ = false;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string output_;
};

// The child's side: a console that shows each key it reads as its scan code
// or character code on row 25, until "q".
int showKeysUntilQ() {
  SystemClock clock;
  TerminalConsole console(clock);
  std::string error;
  if (!console.start(error)) return 2;
  console.setDisplayMode(DisplayMode::GRAPHICS);
  console.moveCursor(2, 5);
  console.writeText("HELLO");
  console.writeText(std::string("A\x07Z"));  // a control byte from content
  console.moveCursor(4, 1);
  console.writeText("INVERTED");
  BlockImage block = console.saveBlock(0, 24, 63, 31);
  console.putBlock(0, 24, block, PutHow::INVERTED);
  console.drawLine(0, 83, 639, 83);  // a rule through row 11
  console.moveCursor(7, 12);
  for (;;) {
    std::string key = console.readKey();
    if (key == "q") break;
    if (!key.empty()) {
      console.moveCursor(25, 1);
      console.writeText(isExtendedKey(key) ? "SCAN " + std::to_string(scanCodeOf(key))
                                           : "CHAR " + std::to_string(static_cast<unsigned char>(key[0])));
      console.writeText("    ");
      console.moveCursor(7, 12);
    }
    console.waitForKey(clock.monotonicMicros() + 100000);
  }
  console.stop();
  console.stop();  // a second stop must do nothing
  return 0;
}

TEST(ScreenRender, TheTerminalShowsWhatTheModelHolds) {
  PtyConsole pty(80, 25, showKeysUntilQ);
  ScreenModel rule;
  rule.setDisplayMode(DisplayMode::GRAPHICS);
  rule.drawLine(0, 83, 639, 83);
  const std::string ruleGlyphs = rule.glyph(11, 1) + rule.glyph(11, 2);
  ASSERT_GT(ruleGlyphs.size(), 2u);  // line-drawing characters
  // The cursor goes to its place once the whole screen has been drawn.
  ASSERT_TRUE(pty.readUntil([&] {
    return pty.rowText(11, 1, 2) == ruleGlyphs && pty.cursor() == std::make_pair(7, 12);
  })) << pty.output();
  EXPECT_EQ(pty.rowText(2, 5, 5), "HELLO");
  EXPECT_EQ(pty.rowText(2, 10, 3), "A\xC2\xB7Z");  // the control byte shows as a placeholder
  EXPECT_EQ(pty.output().find('\x07'), std::string::npos);  // and never reached the terminal
  EXPECT_EQ(pty.rowText(4, 1, 8), "INVERTED");
  for (int column = 1; column <= 8; ++column) EXPECT_TRUE(pty.reverse(4, column)) << column;
  EXPECT_FALSE(pty.reverse(4, 9));
  EXPECT_FALSE(pty.reverse(2, 5));
  pty.type("q");
  EXPECT_EQ(pty.exitCode(), 0);
}

struct TypedKey {
  const char* bytes;
  const char* shown;
};

TEST(ScreenRender, KeysTypedAtTheTerminalArriveDecoded) {
  PtyConsole pty(80, 25, showKeysUntilQ);
  ASSERT_TRUE(pty.readUntil([&] { return pty.rowText(2, 5, 5) == "HELLO"; }));
  for (const TypedKey& key : {TypedKey{"\x1bOP", "SCAN 59"}, TypedKey{"\x1b[24~", "SCAN 134"},
                              TypedKey{"\x1b[A", "SCAN 72"}, TypedKey{"\x7f", "CHAR 8"},
                              TypedKey{"\r", "CHAR 13"}, TypedKey{"k", "CHAR 107"},
                              TypedKey{"\x1b", "CHAR 27"}, TypedKey{"\x1b[B", "SCAN 80"}}) {
    pty.type(key.bytes);
    std::string shown = key.shown;
    EXPECT_TRUE(pty.readUntil([&] { return pty.rowText(25, 1, static_cast<int>(shown.size()) + 1) == shown + " "; }))
        << key.shown << " got " << pty.rowText(25, 1, 12);
  }
  pty.type("q");
  pty.readUntil([] { return false; });  // all it writes, up to its end
  EXPECT_EQ(pty.exitCode(), 0);
  // Handed back: attributes normal, cursor shown, off the alternate screen.
  std::string tail = pty.output().substr(pty.output().size() > 200 ? pty.output().size() - 200 : 0);
  EXPECT_NE(tail.find("\x1b[?1049l"), std::string::npos);
}

int readUntilTheTerminalGoes() {
  // No exit guard here: the hang-up signal is ignored, so the console must
  // notice the closed terminal itself and end through the normal path.
  ::signal(SIGHUP, SIG_IGN);
  SystemClock clock;
  TerminalConsole console(clock);
  std::string error;
  if (!console.start(error)) return 2;
  console.writeText("READY");
  try {
    for (;;) {
      console.readKey();
      console.waitForKey(clock.monotonicMicros() + 100000);
    }
  } catch (const std::runtime_error&) {
    return kTerminalEnded;
  }
}

TEST(ScreenRender, AClosedTerminalEndsTheKeyLoop) {
  PtyConsole pty(80, 25, readUntilTheTerminalGoes);
  ASSERT_TRUE(pty.readUntil([&] { return pty.rowText(1, 1, 5) == "READY"; }));
  pty.hangUp();
  EXPECT_EQ(pty.exitCode(), kTerminalEnded);
}

TEST(ScreenRender, ASmallTerminalGetsTheMessageInstead) {
  PtyConsole pty(40, 10, [] {
    SystemClock clock;
    TerminalConsole console(clock);
    std::string error;
    if (!console.start(error)) return 2;
    console.writeText("HIDDEN");
    console.present();
    // Wait for the parent's "q" without showing anything else.
    for (;;) {
      if (console.readKey() == "q") return 0;
      console.waitForKey(clock.monotonicMicros() + 100000);
    }
  });
  ASSERT_TRUE(pty.readUntil([&] { return pty.rowText(1, 1, 12) == "Tavrin needs"; })) << pty.output();
  EXPECT_EQ(pty.output().find("HIDDEN"), std::string::npos);
  pty.type("q");
  EXPECT_EQ(pty.exitCode(), 0);
}


// --- A terminal that takes no output ---------------------------------------

// A one-way line from the child to the parent beside the terminal, for what
// the child must say while its terminal is held up.
class ReportLine {
 public:
  ReportLine() {
    if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~ReportLine() {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  void say(const std::string& text) const {
    ssize_t ignored = ::write(fds_[1], text.data(), text.size());
    (void)ignored;
  }
  // What the child said, once it has said `words` or the limit has passed
  // (the watchdog: a child stuck in a write fails the test, never hangs it).
  std::string heard(size_t words, int limitSeconds = 10) {
    if (fds_[1] >= 0) {
      ::close(fds_[1]);  // the parent's copy: the line ends when the child's does
      fds_[1] = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    while (count(' ') < words) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fds_[0], POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[256];
      ssize_t got = ::read(fds_[0], buffer, sizeof buffer);
      if (got <= 0) break;
      text_.append(buffer, static_cast<size_t>(got));
    }
    return text_;
  }

 private:
  size_t count(char ch) const { return static_cast<size_t>(std::count(text_.begin(), text_.end(), ch)); }
  int fds_[2] = {-1, -1};
  std::string text_;
};

// The child's terminal, opened again without blocking: writes NUL bytes (which
// the terminal ignores) until it takes no more.  False when it could not.
bool fillTheTerminal(int probe) {
  const std::string nothing(4096, '\0');
  for (int rounds = 0; rounds < 100000; ++rounds) {
    ssize_t written = ::write(probe, nothing.data(), nothing.size());
    if (written > 0) continue;
    if (written < 0 && errno != EAGAIN) return false;
    pollfd p{probe, POLLOUT, 0};
    if (::poll(&p, 1, 0) == 0) return true;
  }
  return false;
}

bool terminalTakesOutput(int probe) {
  pollfd p{probe, POLLOUT, 0};
  return ::poll(&p, 1, 0) != 0;
}

void waitForTheKey(TerminalConsole& console, Clock& clock, const std::string& wanted) {
  while (console.readKey() != wanted) console.waitForKey(clock.monotonicMicros() + 100000);
}

// A screen every line of which differs from the last one's.
char frameLetter(int frame, int row) { return static_cast<char>('A' + (frame + row) % 26); }
void drawFrame(TerminalConsole& console, int frame) {
  for (int row = 2; row <= kRows; ++row) {
    console.moveCursor(row, 1);
    console.writeText(std::string(kColumns - 1, frameLetter(frame, row)));
  }
  console.moveCursor(1, 1);
  console.writeText("FRAME " + std::to_string(frame) + " ");
}

constexpr int kFramesWhileHeldUp = 500;
constexpr int kTimedWaits = 20;
constexpr double kStepsPerWait = 1000;  // long enough for a wait to show the screen first
constexpr int kDataRegister = 0x378;

// The child's side: once the parent has stopped reading and the terminal is
// full, many screens and a few bells, then screens changed between the timed
// waits of keying (each wait shows the screen), then a report on the side line.
int presentWhileHeldUp(const ReportLine& report) {
  SystemClock clock;
  Devices devices(clock, std::make_unique<SimulatedPort>(clock), std::make_unique<SilentTone>());
  TerminalConsole console(clock);
  StepTimer timer(console, devices);
  std::string error;
  if (!console.start(error)) return 2;
  console.writeText("READY");
  waitForTheKey(console, clock, "g");  // the parent reads no more from here
  int probe = ::open(::ttyname(STDOUT_FILENO), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  if (probe < 0 || !fillTheTerminal(probe)) return 3;
  int frame = 0;
  while (frame < kFramesWhileHeldUp - kTimedWaits) {
    drawFrame(console, ++frame);
    console.present();
    if (frame % 100 == 0) console.beep();
  }
  while (frame < kFramesWhileHeldUp) {
    drawFrame(console, ++frame);
    devices.portWrite(kDataRegister, frame & 1);
    timer.waitSteps(kStepsPerWait);
  }
  console.waitForKey(clock.monotonicMicros());  // a screen wait shows the screen too
  report.say(terminalTakesOutput(probe) ? "done taking " : "done full ");
  waitForTheKey(console, clock, "q");
  console.stop();
  return 0;
}

TEST(ScreenRender, ATerminalThatTakesNoOutputHoldsUpNoPresent) {
  ReportLine report;
  PtyConsole pty(80, 25, [&] { return presentWhileHeldUp(report); });
  ASSERT_TRUE(pty.readUntil([&] { return pty.rowText(1, 1, 5) == "READY"; })) << pty.output();
  pty.type("g");
  // Every present and bell returned while the terminal was full and nothing
  // read from it.
  ASSERT_EQ(report.heard(2), "done full ");
  // Once read again, the terminal catches up with the newest screen, and
  // the bells rang.
  const std::string last = "FRAME " + std::to_string(kFramesWhileHeldUp) + " ";
  const std::string lastRow(kColumns - 1, frameLetter(kFramesWhileHeldUp, kRows));
  EXPECT_TRUE(pty.readUntil([&] {
    return pty.rowText(1, 1, static_cast<int>(last.size())) == last && pty.rowText(kRows, 1, kColumns - 1) == lastRow;
  })) << pty.rowText(1, 1, 20) << "\n" << pty.rowText(kRows, 1, kColumns);
  EXPECT_TRUE(pty.readUntil([&] { return pty.output().find('\x07') != std::string::npos; })) << "no bell";
  pty.type("q");
  EXPECT_EQ(pty.exitCode(), 0);
}

// The child's side: the exit guard in place, the render thread stuck in a
// write to a full terminal, then the end signal.
int signalWhileHeldUp(const ReportLine& report) {
  SystemClock clock;
  Devices devices(clock, std::make_unique<SimulatedPort>(clock), std::make_unique<SilentTone>());
  TerminalConsole console(clock);
  installExitGuard(devices, console);
  std::string error;
  if (!console.start(error)) return 2;
  console.writeText("READY");
  waitForTheKey(console, clock, "g");
  int probe = ::open(::ttyname(STDOUT_FILENO), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  if (probe < 0 || !fillTheTerminal(probe)) return 3;
  for (int frame = 1; frame <= kFramesWhileHeldUp; ++frame) {
    drawFrame(console, frame);
    console.present();
  }
  report.say(terminalTakesOutput(probe) ? "taking " : "full ");
  ::kill(::getpid(), SIGTERM);
  return 4;  // not reached: the signal ends the program
}

TEST(ScreenRender, ASignalWhileTheTerminalIsHeldUpStillHandsItBack) {
  ReportLine report;
  PtyConsole pty(80, 25, [&] { return signalWhileHeldUp(report); });
  ASSERT_TRUE(pty.readUntil([&] { return pty.rowText(1, 1, 5) == "READY"; })) << pty.output();
  pty.type("g");
  ASSERT_EQ(report.heard(1), "full ");
  pty.readUntil([] { return false; });  // all it writes, up to its end
  EXPECT_EQ(pty.exitCode(), -SIGTERM);
  // The reset comes last: after its CAN, nothing more of the screen.
  const std::string& output = pty.output();
  size_t cancel = output.rfind('\x18');
  ASSERT_NE(cancel, std::string::npos) << "no reset sequence at the end";
  std::string tail = output.substr(cancel);
  EXPECT_NE(tail.find("\x1b[?1049l"), std::string::npos);
  EXPECT_EQ(tail.find("FRAME"), std::string::npos);
  EXPECT_EQ(tail.find("AAAA"), std::string::npos);
}

}  // namespace
}  // namespace tavrin

#endif  // TAVRIN_HAVE_VTERM
