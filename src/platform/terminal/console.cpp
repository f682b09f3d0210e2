#include "platform/terminal/console.h"

#include <cctype>
#include <cstdlib>

#include "platform/files/number_form.h"

namespace tavrin {

namespace {
constexpr int64_t kScreenWaitMicros = 250000;  // how long one screen wait may sleep
// Spare time a keying wait needs to show the screen.  Showing only hands a copy
// of the model to the terminal's own thread, so a little is enough.
constexpr int64_t kPresentSlackMicros = 200;

std::string trimBlanks(const std::string& text) {
  size_t start = text.find_first_not_of(' ');
  // All blanks or empty: substr with npos as its start would throw.
  if (start == std::string::npos) return "";
  size_t end = text.find_last_not_of(' ');
  return text.substr(start, end - start + 1);
}

// One field of a typed line; false when the line must be typed again.
bool parseField(const std::string& line, std::string& field) {
  std::string text = trimBlanks(line);
  if (!text.empty() && text[0] == '"') {
    size_t close = text.find('"', 1);
    // With no closing quote the rest of the line is the field, commas included.
    if (close == std::string::npos) {
      field = text.substr(1);
      return true;
    }
    field = text.substr(1, close - 1);
    // Only blanks may follow the closing quote: "A,B" in quotes gives A,B, but more text after it
    // means typing again.
    return trimBlanks(text.substr(close + 1)).empty();
  }
  if (text.find(',') != std::string::npos) return false;
  field = text;
  return true;
}

// Accepts fractions and exponents too: "-1.5D3" and ".5" pass, while "." and "1E" fail for want of
// digits. The whole text must be used up, so "12X" fails.
bool isWholeNumber(const std::string& text) {
  if (text.empty()) return true;  // an empty answer is the number 0
  size_t i = 0;
  if (text[i] == '+' || text[i] == '-') ++i;
  bool digits = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) { ++i; digits = true; }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) { ++i; digits = true; }
  }
  if (!digits) return false;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool expDigits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) { ++i; expDigits = true; }
    if (!expDigits) return false;
  }
  return i == text.size();
}
}  // namespace

void Console::writeNumber(double value) { writeText(consoleNumber(value)); }

void Console::beep() { ringBell(); }

void Console::writeTextAt(int row, int column, const std::string& text) {
  screen_.writeTextAt(row, column, text);
}

// F1, and Escape, the abort key operators reach for first.
bool Console::isAbortKey(const std::string& key) { return scanCodeOf(key) == scan::F1 || key == "\x1b"; }

void Console::serviceAbortTrap() {
  size_t before = keys_.size();
  takeInKeys(keys_);
  if (keys_.size() > before) typeAheadUnseen_ = true;
  if (inAbort_) return;
  // A stop outside the trap's reach (the menus) only redraws the screen.
  if (resumedAfterStop_.exchange(false) && trapOn_ && stopRoutine_) {
    inAbort_ = true;
    stopRoutine_();
    inAbort_ = false;
  }
  if (!trapOn_ || !abortRoutine_) return;
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (!isAbortKey(keys_[i])) continue;
    // Keys typed after F1 belong to after the abort; the ones before it are
    // what the abort routine throws away.
    std::deque<std::string> later(keys_.begin() + static_cast<long>(i) + 1, keys_.end());
    keys_.erase(keys_.begin() + static_cast<long>(i), keys_.end());
    inAbort_ = true;
    abortRoutine_();
    inAbort_ = false;
    keys_.insert(keys_.end(), later.begin(), later.end());
    return;
  }
}

void Console::serviceTypeAheadWatcher() {
  if (!typeAheadUnseen_ || !typeAheadWatcher_) return;
  typeAheadUnseen_ = false;
  typeAheadWatcher_(keys_);
}

std::string Console::readKey() {
  serviceAbortTrap();
  if (keys_.empty()) return "";
  std::string key = keys_.front();
  keys_.pop_front();
  return key;
}

// Leaves the trap alone, so the abort routine cannot start at this point.
std::string Console::readKeyTakenIn() {
  if (keys_.empty()) return "";
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

// Returns at once when a key is queued. One call sleeps at most kScreenWaitMicros even for a later
// deadline, so callers loop and look again.
void Console::waitForKey(int64_t deadlineMicros) {
  takeInKeys(keys_);
  if (!keys_.empty()) return;
  beforeScreenWait(deadlineMicros);
  present();
  int64_t limit = clock_.monotonicMicros() + kScreenWaitMicros;
  waitForInput(deadlineMicros < limit ? deadlineMicros : limit);
}

void Console::waitInsideStep(int64_t deadlineMicros) {
  // A deadline 150 microseconds away skips the showing and goes straight to the wait.
  if (deadlineMicros - clock_.monotonicMicros() > kPresentSlackMicros) present();
  waitForInput(deadlineMicros);
}

double Console::numberValue(const std::string& text) {
  std::string t = trimBlanks(text);
  // strtod knows no D exponent: "1.5D3" becomes "1.5E3" and gives 1500.
  for (char& ch : t)
    if (ch == 'D' || ch == 'd') ch = 'E';
  return std::strtod(t.c_str(), nullptr);
}

std::string Console::inputLine(const std::string& prompt, InputKind kind) {
  for (;;) {
    writeText(prompt + "? ");
    int startRow = screen_.cursorRow(), startColumn = screen_.cursorColumn();
    std::string line;
    for (;;) {
      std::string key = readKey();
      if (key.empty()) {
        waitForKey(clock_.monotonicMicros() + kScreenWaitMicros);
        continue;
      }
      if (isExtendedKey(key)) continue;
      unsigned char ch = static_cast<unsigned char>(key[0]);
      if (ch == 13) break;
      if (ch == 8 || ch == 127) {
        if (line.empty()) continue;
        line.pop_back();
        // Draw the shortened line with a blank over the dropped character, then draw it again
        // without the blank so the cursor ends right after the text.
        moveCursor(startRow, startColumn);
        writeText(line + " ");
        moveCursor(startRow, startColumn);
        writeText(line);
        continue;
      }
      if (ch < 32) continue;
      line += static_cast<char>(ch);
      writeText(std::string(1, static_cast<char>(ch)));
    }
    writeText("", true);
    std::string field;
    if (parseField(line, field) && (kind == InputKind::TEXT || isWholeNumber(field))) return field;
    writeText("Redo from start", true);
  }
}

}  // namespace tavrin
