#pragma once
// How long before a key edge a timed wait stops sleeping and spins.  A sleep
// wakes late by however long this machine takes to get the thread running
// again (the timer, an idle core waking up, other work on it), and that
// differs from machine to machine and from hour to hour.  The margin follows
// the lateness the waits have actually shown: a high percentile of the recent
// wakes, with room to spare, kept within bounds so that a burst of very late
// wakes cannot turn the wait into a spin of many milliseconds.

#include <array>
#include <cstdint>

namespace tavrin {

class SpinMargin {
 public:
  static constexpr int kWindow = 128;          // the recent wakes looked at
  static constexpr int kWarmUp = 16;           // wakes seen before the margin moves
  static constexpr int64_t kMinMicros = 10;    // never less: the spin's own start-up
  static constexpr int64_t kMaxMicros = 2000;  // never more: a bounded spin per edge

  // A fixed margin that does not adapt (0: sleep right up to the deadline).
  explicit SpinMargin(int64_t fixedMicros = 0) : current_(fixedMicros), start_(fixedMicros) {}

  // From now on the margin follows the wakes, starting from `startMicros`
  // until enough of them have been seen.
  void adapt(int64_t startMicros);
  // A fixed margin again.
  void fix(int64_t micros);
  bool adapting() const { return adapting_; }

  // How late (microseconds) a sleep woke against the time it was asked to end.
  void recordLateness(int64_t micros);
  int64_t micros() const { return current_; }

 private:
  void recompute();

  std::array<int64_t, kWindow> recent_{};
  int count_ = 0;  // wakes recorded, up to kWindow
  int next_ = 0;   // where the next one goes
  bool adapting_ = false;
  int64_t current_;
  int64_t start_;
};

}  // namespace tavrin
