#pragma once
// The console on a real terminal: the screen model drawn with ncursesw, keys
// read from the terminal's bytes through the KeyDecoder.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/key_decoder.h"

namespace tavrin {

// The message shown instead of the screen when the terminal is too small.
std::string terminalTooSmallMessage(int columns, int rows);

class TerminalConsole : public Console {
 public:
  explicit TerminalConsole(Clock& clock);
  ~TerminalConsole() override;

  // Takes over the terminal (full screen, keys unbuffered, no echo).  False,
  // with a plain message, when stdin or stdout is not a terminal or its type
  // is unknown.
  bool start(std::string& error);
  // Gives the terminal back as it was.  Safe to call more than once.
  void stop();
  void present() override;

  // From a signal handler: the saved terminal mode and the reset sequence
  // (normal attributes, cursor shown, alternate screen left), written with
  // async-signal-safe calls only.  Does nothing when not started.
  void restoreInSignalHandler() const noexcept;

 protected:
  void takeInKeys(std::deque<std::string>& queue) override;
  void waitForInput(int64_t deadlineMicros) override;
  void ringBell() override;

 private:
  struct SavedMode;
  void readTerminalBytes();
  void terminalClosed();
  bool checkSize();
  void drawTooSmall();
  void drawModel();
  void placeCursor();

  std::atomic<bool> active_{false};
  std::unique_ptr<SavedMode> savedMode_;
  std::string resetSequence_;  // precomputed for the signal handler
  std::unique_ptr<KeyDecoder> decoder_;
  bool utf8_ = true;
  int columns_ = 0, rows_ = 0;
  bool redrawAll_ = true;
  uint64_t shownChange_ = 0;
  int shownCursorRow_ = 0, shownCursorColumn_ = 0;
  std::vector<std::string> shownGlyphs_;  // what each cell shows now ("" unknown)
  std::vector<bool> shownInverted_;
};

}  // namespace tavrin
