#pragma once
// Wait steps: one step is one microsecond of the monotonic clock.  A wait
// sleeps until shortly before its deadline and spins the last stretch, so key
// edges land within microseconds of where the counts put them.  Consecutive
// waits chain from the previous deadline, so no error builds up across the
// elements of a message.  At every wake the abort trap and the tone's
// automatic stop are serviced.

#include <cstdint>

#include "platform/console.h"
#include "platform/devices.h"

namespace tavrin {

class StepTimer {
 public:
  StepTimer(Console& console, Devices& devices) : console_(console), devices_(devices) {}

  // n steps; none when n is 0 or less.
  void waitSteps(double n);
  // Wait for a monotonic deadline in microseconds (no chaining).
  void waitUntil(int64_t deadlineMicros);
  // How long before a deadline the wait stops sleeping and spins.
  void setSpinMicros(int64_t micros) { spinMicros_ = micros; }
  int64_t spinMicros() const { return spinMicros_; }

 private:
  Console& console_;
  Devices& devices_;
  int64_t lastDeadline_ = INT64_MIN / 2;
  int64_t spinMicros_ = 0;
};

}  // namespace tavrin
