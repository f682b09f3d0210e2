#pragma once
// Wait steps: one step is one microsecond of the monotonic clock.  A wait
// sleeps until shortly before its deadline and spins the last stretch, so key
// edges land within microseconds of where the counts put them.  How long that
// stretch is (the spin margin) can follow the wake-up lateness the machine
// shows.  Consecutive waits chain from the previous deadline, so no error
// builds up across the elements of a message.  At every wake the abort trap
// the tone's automatic stop and the end of PTT's tail are serviced.

#include <cstdint>

#include "platform/terminal/console.h"
#include "platform/ports/devices.h"
#include "platform/time/spin_margin.h"

namespace tavrin {

class StepTimer {
 public:
  StepTimer(Console& console, Devices& devices) : console_(console), devices_(devices) {}

  // n steps; none when n is 0 or less.
  //
  // Where the count starts from:
  // - for the first wait, from the key edge written just before it when
  //   there is one within its length, from now otherwise;
  // - after a key edge written on time (within a few microseconds of the
  //   previous deadline), from that deadline: the chain goes on;
  // - after a key edge written late (the thread was held up, the screen work
  //   between characters ran long, or keying starts afresh), from the edge
  //   itself: the element that follows keeps its full length, and the time
  //   lost before the edge is not won back by shortening it;
  // - with no edge since the previous deadline (gaps that follow each other
  //   while the key is up), from that deadline when the time since it still
  //   fits in this wait, so a late wake inside a key-up stretch is made up
  //   before the next key-down; from now otherwise (a pause for the operator).
  void waitSteps(double n);
  // Wait for a monotonic deadline in microseconds (no chaining).
  void waitUntil(int64_t deadlineMicros);

  // A fixed spin margin (0 by default: sleep right up to the deadline).
  void setSpinMicros(int64_t micros) { margin_.fix(micros); }
  // A spin margin that follows the lateness of this machine's wakes.
  void adaptSpinMargin(int64_t startMicros) { margin_.adapt(startMicros); }
  int64_t spinMicros() const { return margin_.micros(); }
  // The spin a wait of this length gets: the margin, but no more than a small
  // share of the wait (a margin that must cover very late wakes would
  // otherwise cost a good part of a core).
  int64_t spinMicrosFor(int64_t waitMicros) const;
  const SpinMargin& spinMargin() const { return margin_; }

 private:
  Console& console_;
  Devices& devices_;
  SpinMargin margin_;
  int64_t lastDeadline_ = 0;
  bool chained_ = false;  // a deadline has been set
};

}  // namespace tavrin
