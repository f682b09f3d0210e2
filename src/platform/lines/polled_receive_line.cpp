#include "platform/lines/polled_receive_line.h"

#include <sched.h>
#include <sys/prctl.h>

namespace tavrin {

void scheduleThisThreadOrdinarily() {
  sched_param ordinary{};
  ordinary.sched_priority = 0;
  ::sched_setscheduler(0, SCHED_OTHER, &ordinary);
}

PolledReceiveLine::PolledReceiveLine(Clock& clock, std::function<int()> read, int64_t periodMicros,
                                     bool ownThread)
    : clock_(clock), read_(std::move(read)), periodMicros_(periodMicros > 0 ? periodMicros : 1), log_(clock) {
  pollOnce();
  if (ownThread) thread_ = std::thread([this] { pollUntilStopped(); });
}

PolledReceiveLine::~PolledReceiveLine() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::optional<LineChange> PolledReceiveLine::changeAfter(int64_t afterMicros, int64_t& knownUntilMicros) {
  return log_.changeAfter(afterMicros, knownUntilMicros);
}

void PolledReceiveLine::pollOnce() { log_.sample(read_); }

void PolledReceiveLine::pollUntilStopped() {
  // A wake from a sleep costs as much as the period itself and lands late by
  // as much again, so a short period is kept by watching the clock: the
  // thread takes a core while the line is open, and its reads fall on time.
  // Longer periods sleep, with no timer slack asked for this thread.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  const bool spin = periodMicros_ < kShortestSleepMicros;
  if (spin) scheduleThisThreadOrdinarily();
  int64_t next = clock_.monotonicMicros();
  while (!stop_) {
    next += periodMicros_;
    int64_t now = clock_.monotonicMicros();
    // After a stall the period starts again from now rather than catching up.
    if (next < now) next = now;
    if (spin) clock_.spinUntil(next);
    else clock_.sleepUntil(next);
    pollOnce();
  }
}

}  // namespace tavrin
