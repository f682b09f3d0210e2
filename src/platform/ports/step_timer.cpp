#include "platform/ports/step_timer.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {
// A key edge written within this long of the deadline before it counts as on
// time: the write itself and the clock reading around it.
constexpr int64_t kEdgeOnTimeMicros = 20;
// A sleep shorter than this is not worth it: the wake-up would come later
// than the deadline.  Spin instead.
constexpr int64_t kShortestSleepMicros = 5;
// The spin before an edge takes at most this share of the wait it ends (a
// third of a percent of a core), but never less room than this: on a machine
// whose wakes come very late now and then, covering all of them would keep a
// core spinning.
constexpr int64_t kSpinShareOfWait = 300;
constexpr int64_t kSpinAlwaysAllowedMicros = 200;
// Keys typed ahead are shown from inside a wait only while this much of it
// is left, so that the drawing can never reach the key edge at its end; a
// key that comes later is shown at the start of the next wait.
constexpr int64_t kTypeAheadRoomMicros = 2000;
}  // namespace

int64_t StepTimer::spinMicrosFor(int64_t waitMicros) const {
  return std::min(margin_.micros(), std::max(kSpinAlwaysAllowedMicros, waitMicros / kSpinShareOfWait));
}

void StepTimer::waitSteps(double n) {
  if (!(n >= 1)) return;
  const int64_t steps = static_cast<int64_t>(std::floor(n));
  const int64_t now = devices_.monotonicMicros();
  const int64_t edge = devices_.lastPortWriteMicros();
  int64_t anchor;
  if (!chained_) {
    // The first wait: from the edge when it lies within this wait (the first
    // mark's key-down, with its trace line and a first run's page faults
    // after it), from now otherwise.
    anchor = edge <= now && now - edge < steps ? edge : now;
  } else if (edge >= lastDeadline_) {
    anchor = edge - lastDeadline_ <= kEdgeOnTimeMicros ? lastDeadline_ : edge;
  } else {
    anchor = now - lastDeadline_ < steps ? lastDeadline_ : now;
  }
  int64_t deadline = anchor + steps;
  waitUntil(deadline);
  lastDeadline_ = deadline;
  chained_ = true;
}

void StepTimer::waitUntil(int64_t deadline) {
  Clock& clock = devices_.clock();
  const int64_t spin = spinMicrosFor(deadline - clock.monotonicMicros());
  for (;;) {
    console_.serviceAbortTrap();
    devices_.serviceTone();
    devices_.servicePtt();
    int64_t now = clock.monotonicMicros();
    if (now >= deadline) return;
    if (deadline - now > kTypeAheadRoomMicros) {
      console_.serviceTypeAheadWatcher();
      now = clock.monotonicMicros();
    }
    int64_t wake = deadline - spin;
    // The tone's automatic stop, or the end of PTT's tail, may come first: wake for it.
    bool earlyWake = devices_.toneSounding() && devices_.toneStopDeadline() < wake;
    if (earlyWake) wake = devices_.toneStopDeadline();
    if (devices_.pttReleaseDeadline() < wake) {
      wake = devices_.pttReleaseDeadline();
      earlyWake = true;
    }
    if (wake - now >= kShortestSleepMicros) {
      console_.waitInsideStep(wake);
      // A wake at or after the time asked for shows how late this machine
      // wakes; an earlier one (a key, or a sleep cut short on purpose) does not.
      int64_t woke = clock.monotonicMicros();
      if (woke >= wake) margin_.recordLateness(woke - wake);
      continue;
    }
    if (earlyWake) {
      clock.spinUntil(wake);
      continue;
    }
    // The last stretch: spin on the clock alone.
    clock.spinUntil(deadline);
    return;
  }
}

}  // namespace tavrin
