#include "platform/step_timer.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {
// A wait that starts within this long of the previous deadline continues the
// chain; after a longer pause (waiting for the operator) it starts afresh.
constexpr int64_t kChainSlackMicros = 2000;
}  // namespace

void StepTimer::waitSteps(double n) {
  if (!(n >= 1)) return;
  int64_t now = devices_.monotonicMicros();
  int64_t anchor = (now >= lastDeadline_ && now - lastDeadline_ <= kChainSlackMicros) ? lastDeadline_ : now;
  int64_t deadline = anchor + static_cast<int64_t>(std::floor(n));
  waitUntil(deadline);
  lastDeadline_ = deadline;
}

void StepTimer::waitUntil(int64_t deadline) {
  for (;;) {
    console_.serviceAbortTrap();
    devices_.serviceTone();
    int64_t now = devices_.monotonicMicros();
    if (now >= deadline) return;
    int64_t wake = deadline - spinMicros_;
    if (devices_.toneSounding()) wake = std::min(wake, devices_.toneStopDeadline());
    if (wake > now) {
      console_.waitInsideStep(wake);
      continue;
    }
    // The last stretch: spin on the clock alone.
    while (devices_.monotonicMicros() < deadline) {
    }
    return;
  }
}

}  // namespace tavrin
