#pragma once
// The console: the screen model, the keyboard and the bell, as every screen
// uses them.  The drawing operations work on the shared ScreenModel; a
// platform (the terminal, or the simulation in tests) supplies the keys, the
// bell and the showing of the model.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "platform/time/clock.h"
#include "platform/terminal/screen_model.h"

namespace tavrin {

enum class InputKind { TEXT, NUMBER };

// Scan codes delivered as the second character of an extended key.
namespace scan {
constexpr int F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63, F6 = 64, F7 = 65, F8 = 66,
              F9 = 67, F10 = 68, F11 = 133, F12 = 134;
constexpr int HOME = 71, UP = 72, PGUP = 73, LEFT = 75, RIGHT = 77, END = 79, DOWN = 80,
              PGDN = 81, INS = 82, DEL = 83;
}  // namespace scan

// An extended key as readKey returns it: NUL followed by the scan code.
inline std::string extendedKey(int scanCode) {
  return std::string(1, '\0') + static_cast<char>(scanCode);
}
inline bool isExtendedKey(const std::string& key) { return key.size() == 2 && key[0] == '\0'; }
inline int scanCodeOf(const std::string& key) {
  return isExtendedKey(key) ? static_cast<unsigned char>(key[1]) : -1;
}

class Console {
 public:
  explicit Console(Clock& clock) : clock_(clock) {}
  virtual ~Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // --- drawing (on the screen model) ---
  void setDisplayMode(DisplayMode mode) { screen_.setDisplayMode(mode); }
  void clearScreen(ClearScope scope) { screen_.clearScreen(scope); }
  void setTextWindow(int top, int bottom) { screen_.setTextWindow(top, bottom); }
  void moveCursor(int row, int column) { screen_.moveCursor(row, column); }
  void writeText(const std::string& text, bool endLine = false) { screen_.writeText(text, endLine); }
  // A number written directly: the number form followed by one blank.
  void writeNumber(double value);
  // Text written anywhere on the screen, outside the text window too; the
  // window and the cursor are left as they were.
  void writeTextAt(int row, int column, const std::string& text);
  void tabTo(int column) { screen_.tabTo(column); }
  void tintCells(int row, int column, int count, Tint tint) { screen_.tintCells(row, column, count, tint); }
  void nextZone() { screen_.nextZone(); }
  void drawLine(int x1, int y1, int x2, int y2) { screen_.drawLine(x1, y1, x2, y2); }
  BlockImage saveBlock(int x1, int y1, int x2, int y2) const { return screen_.saveBlock(x1, y1, x2, y2); }
  void putBlock(int x, int y, const BlockImage& image, PutHow how) { screen_.putBlock(x, y, image, how); }
  int pixelAt(int x, int y) const { return screen_.pixelAt(x, y); }
  void beep();
  const ScreenModel& screen() const { return screen_; }

  // --- keyboard ---
  // Never waits: "" when no key is waiting, one character, or NUL + scan code.
  std::string readKey();
  // The same from the keys already taken in (by the last step boundary),
  // without looking at the terminal again: for a moment just before a key
  // edge, when even a read of the terminal would be late.
  std::string readKeyTakenIn();
  // While on, F1 (or Escape) is taken out of the key stream at the next step
  // boundary and the abort routine runs in its place.
  void abortKeyTrap(bool on) { trapOn_ = on; }
  bool abortKeyTrapOn() const { return trapOn_; }
  void setAbortRoutine(std::function<void()> routine) { abortRoutine_ = std::move(routine); }
  // F1 and Escape: the keys that abort.
  static bool isAbortKey(const std::string& key);
  // The program went on after a stop (job control).  Safe in a signal
  // handler.  While the abort trap is on, the stop routine runs at the next
  // step boundary; until it has, nothing may key.
  void noteResumedAfterStop() noexcept { resumedAfterStop_.store(true); }
  bool resumedAfterStop() const { return resumedAfterStop_.load(); }
  void setStopRoutine(std::function<void()> routine) { stopRoutine_ = std::move(routine); }
  // A step boundary: take in the keys that arrived and honour the abort trap.
  void serviceAbortTrap();
  // What the screen shows of keys taken in but not yet read (type-ahead
  // while sending): the watcher is given them, unread, each time more have
  // arrived.  Called inside timed waits only when there is time to spare.
  void setTypeAheadWatcher(std::function<void(const std::deque<std::string>&)> watcher) {
    typeAheadWatcher_ = std::move(watcher);
  }
  void serviceTypeAheadWatcher();
  // Sleep until a key may be waiting or the monotonic deadline has passed,
  // showing the screen first.  Used by every screen that waits for a key.
  void waitForKey(int64_t deadlineMicros);
  // Sleep inside a timed wait (keying, receiving): wakes for input, shows the
  // screen first unless the deadline is very near.  Showing must be cheap:
  // a platform hands the screen over and never waits for the terminal here.
  void waitInsideStep(int64_t deadlineMicros);
  // Write the prompt and "? ", edit a line until Enter.  The line is one
  // field; an unquoted comma, or a non-number for NUMBER, gives
  // "Redo from start" and asks again.  NUMBER returns the number's text.
  std::string inputLine(const std::string& prompt, InputKind kind);
  // The numeric value at the start of a text (0 when it starts with no number).
  static double numberValue(const std::string& text);

  // Make the terminal show the model (no-op when nothing changed).  Called
  // from timed waits: it must not wait for a slow terminal.
  virtual void present() = 0;
  Clock& clock() { return clock_; }

 protected:
  // Move the keys that have arrived into the queue; never blocks.
  virtual void takeInKeys(std::deque<std::string>& queue) = 0;
  // Block until input may have arrived or the monotonic deadline is reached.
  virtual void waitForInput(int64_t deadlineMicros) = 0;
  // Whether a screen wait may block at all (the simulation ends a run here).
  virtual void beforeScreenWait(int64_t /*deadlineMicros*/) {}
  virtual void ringBell() = 0;
  ScreenModel screen_;

 private:
  Clock& clock_;
  std::deque<std::string> keys_;
  bool trapOn_ = false;
  bool inAbort_ = false;
  std::function<void()> abortRoutine_;
  std::function<void()> stopRoutine_;
  std::function<void(const std::deque<std::string>&)> typeAheadWatcher_;
  bool typeAheadUnseen_ = false;  // keys arrived since the watcher last saw them
  std::atomic<bool> resumedAfterStop_{false};
};

}  // namespace tavrin
