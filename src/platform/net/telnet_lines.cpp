/*
 * Strips telnet commands and edits typed text into lines one byte at a time; the parser state, the
 * unfinished line and the CR flag outlive each call, so input may be split anywhere.
 */
#include "platform/net/telnet_lines.h"

namespace tavrin {

namespace {
constexpr unsigned char IAC = 255, SB = 250, SE = 240, WILL = 251, DONT = 254;
}  // namespace

void TelnetLines::feed(std::string_view bytes, std::vector<std::string>& lines) {
  for (char c : bytes) {
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::COMMAND:
        // For 255, 251, 1 the 251 leads to OPTION, which swallows the 1.
        if (byte == SB) state_ = State::SUBNEGOTIATION;
        else if (byte >= WILL && byte <= DONT) state_ = State::OPTION;
        else state_ = State::TEXT;  // a two-byte command (or IAC IAC, a data 255: not text here)
        continue;
      case State::OPTION:
        state_ = State::TEXT;
        continue;
      case State::SUBNEGOTIATION:
        if (byte == IAC) state_ = State::SUBNEGOTIATION_IAC;
        continue;
      case State::SUBNEGOTIATION_IAC:
        // Only IAC SE ends the block; IAC IAC inside it stays within.
        state_ = byte == SE ? State::TEXT : State::SUBNEGOTIATION;
        continue;
      case State::TEXT:
        break;
    }
    if (byte == IAC) {
      state_ = State::COMMAND;
      continue;
    }
    if (byte == '\n' && afterCr_) {
      afterCr_ = false;  // the LF of a CR LF
      continue;
    }
    // CR LF yields one line, LF LF two, the second empty.
    afterCr_ = byte == '\r';
    if (byte == '\r' || byte == '\n') {
      lines.push_back(line_);
      line_.clear();
      continue;
    }
    if (byte == 8 || byte == 127) {
      if (!line_.empty()) line_.pop_back();
      continue;
    }
    // Beyond 80 characters the excess is dropped, not split into another line.
    if (byte >= 32 && byte < 127 && line_.size() < kLongestLine) line_ += static_cast<char>(byte);
  }
}

}  // namespace tavrin
