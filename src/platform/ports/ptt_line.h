#pragma once
// The transmitter's PTT line: switched on before the key goes down (with a
// lead for amplifiers and sequencers), off after a whole transmission (or
// after a tail that holds it across pauses in typing).  Backends: a serial
// port's RTS or DTR, a data pin of the keying parallel port (kept by Devices
// itself), the rig's own PTT, and a recording one for tests.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/time/clock.h"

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
  // A one-line report of a lost line, once; empty while all is well.
  virtual std::string takeFault() { return ""; }
};

struct PttChange {
  int64_t micros;
  bool on;
  bool operator==(const PttChange&) const = default;
};

// PTT for tests: every change recorded with its time on the clock given.
class SimulatedPtt : public PttBackend {
 public:
  explicit SimulatedPtt(Clock& clock) : clock_(clock) {}
  bool set(bool on) override {
    if (on && refuse_) return false;
    changes_.push_back({clock_.monotonicMicros(), on});
    on_ = on;
    return true;
  }
  // From now on PTT cannot be raised (a rig that does not answer).
  void refuseToRaise(bool refuse) { refuse_ = refuse; }
  void emergencyOff() noexcept override { emergencyOffs_++; on_ = false; }
  std::string describe() const override { return "simulated PTT"; }
  const std::vector<PttChange>& changes() const { return changes_; }
  bool on() const { return on_; }
  int emergencyOffs() const { return emergencyOffs_; }

 private:
  Clock& clock_;
  std::vector<PttChange> changes_;
  bool on_ = false;
  bool refuse_ = false;
  int emergencyOffs_ = 0;
};

}  // namespace tavrin
