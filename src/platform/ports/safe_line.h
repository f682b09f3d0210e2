#pragma once
// What another process needs to put one of the station's lines in its safe
// state (the key up, PTT off) with the program gone: the open descriptor it
// inherits, and the one call to make on it.  The key guard holds these.

#include <vector>

namespace tavrin {

struct SafeLine {
  enum class Kind {
    PARPORT_DATA,  // the byte `value` written to a ppdev port's data register
    MODEM_LINES,   // the modem lines `value` (TIOCM_ bits) cleared on a serial port
    MODEM_LINES_RAISED,  // the same raised, where the key's up level is a raised line
  };
  Kind kind;
  int fd;
  int value;
};

using SafeLines = std::vector<SafeLine>;

}  // namespace tavrin
