#pragma once
// What a telnet client types, as lines of plain text: its option
// negotiation (IAC sequences) dropped, control and non-ASCII bytes dropped,
// each line cut at a bound so that a client cannot make it grow.

#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class TelnetLines {
 public:
  static constexpr size_t kLongestLine = 80;

  // Appends each line ended in `bytes` (by CR, LF or CR LF) to `lines`.
  void feed(std::string_view bytes, std::vector<std::string>& lines);

 private:
  enum class State { TEXT, COMMAND, OPTION, SUBNEGOTIATION, SUBNEGOTIATION_IAC };
  State state_ = State::TEXT;
  std::string line_;
  bool afterCr_ = false;
};

}  // namespace tavrin
