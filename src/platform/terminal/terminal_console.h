#pragma once
// The console on a real terminal: the screen model drawn with ncursesw, keys
// read from the terminal's bytes through the KeyDecoder.
//
// Two threads share the work.  The program thread (the one that keys) edits
// the screen model and, on present(), hands a copy of it to the render
// thread; it never writes to the terminal itself, so a terminal that is slow
// to take its output cannot stretch a mark or a gap.  The render thread owns
// every ncurses call from start() to stop(): drawing the changed cells, the
// message for a terminal that is too small, following a resize, the bell.
// Keys are read by the program thread straight from the terminal's bytes.

#include <atomic>
#include <memory>
#include <string>

#include "platform/terminal/console.h"
#include "platform/terminal/key_decoder.h"

namespace tavrin {

class TerminalConsole : public Console {
 public:
  explicit TerminalConsole(Clock& clock);
  ~TerminalConsole() override;

  // Takes over the terminal (full screen, keys unbuffered, no echo) and
  // starts the render thread.  False, with a plain message, when stdin or
  // stdout is not a terminal or its type is unknown.
  bool start(std::string& error);
  // Shows the last screen, ends the render thread and gives the terminal
  // back as it was.  Safe to call more than once.
  void stop();
  // Hands the screen as it stands to the render thread; never waits for the
  // terminal.  Nothing is copied when the screen has not changed.
  void present() override;

  // From a signal handler: the render thread's output silenced, the saved
  // terminal mode and the reset sequence (normal attributes, cursor shown,
  // alternate screen left), with async-signal-safe calls only.  Waits a
  // bounded time for a terminal that takes no output.  Does nothing when not
  // started.
  void restoreInSignalHandler() const noexcept;
  // From a signal handler, going on after a stop: the render thread takes
  // the terminal back (its output reaches it again, full-screen mode, keys
  // unbuffered) and draws the whole screen anew.  Async-signal-safe.
  // Notes the resume for the program thread (see noteResumedAfterStop).
  void resumeInSignalHandler() noexcept;

 protected:
  void takeInKeys(std::deque<std::string>& queue) override;
  void waitForInput(int64_t deadlineMicros) override;
  void ringBell() override;

 private:
  struct SavedMode;
  struct Renderer;
  void readTerminalBytes();
  void terminalClosed();
  void handOverScreen();
  void giveBackTerminal();

  std::atomic<bool> active_{false};
  std::unique_ptr<SavedMode> savedMode_;
  std::unique_ptr<Renderer> renderer_;
  std::string resetSequence_;  // precomputed for the signal handler
  std::unique_ptr<KeyDecoder> decoder_;
  // What was last handed to the render thread.
  bool handedAny_ = false;
  uint64_t handedChange_ = 0;
  int handedCursorRow_ = 0, handedCursorColumn_ = 0;
};

}  // namespace tavrin
