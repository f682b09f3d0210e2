#pragma once
// The transmitter's PTT line: switched on before the key goes down (with a
// lead for amplifiers and sequencers), off after a whole transmission (or
// after a tail that holds it across pauses in typing).  Backends: a serial
// port's RTS or DTR, a data pin of the keying parallel port (kept by Devices
// itself) and the rig's own PTT.

#include <cstdint>
#include <string>

#include "platform/ports/safe_line.h"

namespace tavrin {

struct PttTiming {
  int64_t leadMicros = 0;  // PTT on this long before the first key-down
  int64_t tailMicros = 0;  // and held this long after the last element
};

class PttBackend {
 public:
  virtual ~PttBackend() = default;
  // Raise or drop the line; false when it could not be switched (takeFault
  // says why).  A PTT that could not be raised keeps the key up.
  virtual bool set(bool on) = 0;
  // Drop the line from a signal handler: async-signal-safe, no allocation.
  virtual void emergencyOff() noexcept = 0;
  // "RTS of /dev/ttyUSB1", for messages and --help.
  virtual std::string describe() const = 0;
  // How another process drops the line (the key guard); none for a PTT
  // it cannot reach (the rig's, which the guard reaches by itself).
  virtual SafeLines safeLines() const { return {}; }
  // A one-line report of a lost line, once; empty while all is well.
  virtual std::string takeFault() { return ""; }
};

}  // namespace tavrin
