#pragma once
// Turns the bytes a terminal sends into keys in readKey's form: one character,
// or NUL followed by a PC scan code for an extended key.
//
// The decoder knows the usual escape sequences of xterm-like terminals, the
// Linux console and rxvt, and takes more from the terminal's own description.
// Modifier variants of a sequence (Ctrl-Up, Shift-F5) count as the plain key.
// An escape sequence it does not know is swallowed whole, so it can never
// turn into typed text (and from there into keyed Morse).  A lone ESC is the
// Escape key once no further byte has followed it within the escape delay.
// Bytes outside ASCII (other alphabets, invalid UTF-8) are dropped: nothing in
// the program can show or send them.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin {

struct KeySequence {
  std::string bytes;  // starts with ESC
  std::string key;    // readKey form
};

class KeyDecoder {
 public:
  static constexpr int64_t DEFAULT_ESCAPE_DELAY_MICROS = 50000;

  // The built-in sequences plus `extra` (the terminal's own; an extra
  // sequence wins over a built-in one with the same bytes).
  explicit KeyDecoder(std::vector<KeySequence> extra = {},
                      int64_t escapeDelayMicros = DEFAULT_ESCAPE_DELAY_MICROS);

  // Bytes that arrived at nowMicros (monotonic).
  void feed(std::string_view bytes, int64_t nowMicros);
  // The keys complete by nowMicros, in order.  An unfinished escape sequence
  // is kept back until more bytes come or its delay has run out.
  std::vector<std::string> takeKeys(int64_t nowMicros);
  // When an unfinished sequence would be given up (for a wait's deadline);
  // -1 when nothing is held back.
  int64_t pendingDeadline() const;

  // The built-in table.
  static const std::vector<KeySequence>& builtInSequences();

 private:
  enum class Match { KEY, SWALLOW, INCOMPLETE, NONE };
  Match matchEscape(std::string_view input, size_t& length, std::string& key) const;

  std::vector<KeySequence> table_;
  int64_t escapeDelay_;
  std::string pending_;
  int64_t pendingSince_ = 0;  // when the held-back bytes arrived
  int64_t lastFeed_ = 0;
};

// The key for a single byte outside an escape sequence ("" when it is dropped).
std::string keyOfByte(unsigned char byte);

}  // namespace tavrin
