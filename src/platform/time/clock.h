#pragma once
// Time as the program needs it: a monotonic microsecond count for waits and
// elapsed times, and the UTC wall clock for the clock line and the log.

#include <cstdint>
#include <string>

namespace tavrin {

class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds of the monotonic clock; never jumps, never wraps at midnight.
  virtual int64_t monotonicMicros() = 0;
  // Microseconds since 1970-01-01 00:00 UTC.
  virtual int64_t utcMicros() = 0;
  // Sleep until the monotonic deadline (or return at once when it has passed).
  virtual void sleepUntil(int64_t deadlineMicros) = 0;
  // Busy-wait until the monotonic deadline, for waits too short to sleep
  // (the receiver's polling passes).  A virtual clock jumps there instead.
  virtual void spinUntil(int64_t deadlineMicros) {
    while (monotonicMicros() < deadlineMicros) {
    }
  }
};

// Seconds since midnight UTC, with the clock's full resolution.
double clockSecondsOf(int64_t utcMicros);
// "MM-DD-YYYY" and "HH:MM:SS" of a UTC time.
std::string dateTextOf(int64_t utcMicros);
std::string timeTextOf(int64_t utcMicros);

}  // namespace tavrin
