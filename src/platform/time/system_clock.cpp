/*
 * Reads the system clocks as whole microseconds and sleeps until a deadline on the monotonic one.
 */
#include "platform/time/system_clock.h"

#include <cerrno>
#include <ctime>

namespace tavrin {

int64_t SystemClock::monotonicMicros() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t SystemClock::utcMicros() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void SystemClock::sleepUntil(int64_t deadlineMicros) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(deadlineMicros / 1000000);
  // The remainder becomes nanoseconds: 2500000 gives 2 s and 500000000 ns.
  ts.tv_nsec = static_cast<long>(deadlineMicros % 1000000) * 1000;
  // A signal ends the sleep early; the deadline is absolute, so repeating the call adds no drift.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace tavrin
