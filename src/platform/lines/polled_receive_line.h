#pragma once
// A receive line for a port that reports no changes of its own (a parallel
// port's control register): a thread reads it at a fixed period and keeps
// the changes it finds.  At the default period that thread keeps one core
// busy while the line is open: the price of timing edges without a report.  Each change is timed at the first reading that saw
// it, so an edge is late by less than one period and a mark or space is
// measured to within one period.  Generic over the read: anything that gives
// the register's reading can be watched this way.

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/time/clock.h"
#include "platform/lines/line_change_log.h"
#include "platform/lines/receive_line.h"

namespace tavrin {

// Puts the calling thread on ordinary scheduling.  A thread started by the
// keying thread inherits its real-time priority, and one that watches the
// clock at that priority would take its core from everything of lower
// priority (and run into the CPU limit RealtimeKit sets).
void scheduleThisThreadOrdinarily();

class PolledReceiveLine : public LineChanges {
 public:
  // 10 us: one pass of the receiver is 2.4 us and its shortest count at
  // 60 WPM (a dot of 20 ms, 8333 passes) may move by no more than one pass
  // in a thousand, 8 passes or 20 us; half of that leaves room for a late
  // wake-up.
  static constexpr int64_t kDefaultPeriodMicros = 10;
  // Below this period the thread watches the clock instead of sleeping.
  static constexpr int64_t kShortestSleepMicros = 200;

  // Takes the opening reading at once.  With `ownThread` the line is read
  // every periodMicros on a thread of its own until the line is destroyed;
  // without, whoever owns it calls pollOnce (a test on a virtual clock).
  PolledReceiveLine(Clock& clock, std::function<int()> read, int64_t periodMicros = kDefaultPeriodMicros,
                    bool ownThread = true);
  ~PolledReceiveLine() override;
  PolledReceiveLine(const PolledReceiveLine&) = delete;
  PolledReceiveLine& operator=(const PolledReceiveLine&) = delete;

  std::optional<LineChange> changeAfter(int64_t afterMicros, int64_t& knownUntilMicros) override;
  void pollOnce();

 private:
  void pollUntilStopped();

  Clock& clock_;
  std::function<int()> read_;
  int64_t periodMicros_;
  LineChangeLog log_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tavrin
