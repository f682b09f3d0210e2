#pragma once
// The machine's clocks: CLOCK_MONOTONIC for waits, the UTC wall clock for texts.

#include "platform/time/clock.h"

namespace tavrin {

class SystemClock : public Clock {
 public:
  int64_t monotonicMicros() override;
  int64_t utcMicros() override;
  void sleepUntil(int64_t deadlineMicros) override;
};

}  // namespace tavrin
