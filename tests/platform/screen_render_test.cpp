// The terminal console on a pseudo-terminal, read back through a terminal
// emulator: what the screen model holds is what the terminal shows, keys typed
// at the terminal arrive decoded, and the terminal is handed back as it was.

#include <gtest/gtest.h>

#ifdef TAVRIN_HAVE_VTERM

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/system_clock.h"
#include "platform/terminal_console.h"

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

}  // namespace
}  // namespace tavrin

#endif  // TAVRIN_HAVE_VTERM
