#pragma once
// The receive line as a series of changes with their times, so that a
// receiver can sleep between them instead of reading the line every few
// microseconds.
//
// A reading is what portRead of the control register gives at that moment
// (bit 0 is the line; the other bits take part as they do there).  A line is
// opened for one reception and closed by destroying it; while open it keeps
// every change from its opening on.
//
// How a source implements it:
//   - The opening is itself the first change: changeAfter(kBeforeAnyChange)
//     reports the reading at the moment the line was opened, with that time.
//   - changeAfter(t) gives the first change later than t that has happened,
//     and sets knownUntil: the moment up to which the answer is complete.  A
//     change reported by any later call is later than every knownUntil given
//     before, so what a receiver has decided up to knownUntil stays true.
//     A live source whose changes arrive from another thread takes each
//     change's time and stores it under the same lock that a query takes
//     "now" under (LineChangeLog does this).
//   - A source that knows its future (a script, a timing file or a recorded
//     sound played in time) also answers nextScheduledChange, so that a
//     virtual clock can jump straight to the next change.  A live source
//     leaves it at kNoChangeKnown and the receiver looks again after a short
//     wait.
//   - Times are monotonicMicros of the clock the program runs on.
//   - A source that has no line for an address, or no better way than
//     reading the register, need not implement anything: Devices then polls
//     portRead on a thread of its own (PolledReceiveLine).

#include <cstdint>
#include <optional>

namespace tavrin {

struct LineChange {
  int64_t micros;  // from this moment on ...
  int reading;     // ... the control register reads this
  bool operator==(const LineChange&) const = default;
};

class LineChanges {
 public:
  static constexpr int64_t kBeforeAnyChange = INT64_MIN;
  static constexpr int64_t kNoChangeKnown = INT64_MAX;

  virtual ~LineChanges() = default;

  // The first change later than afterMicros that has happened by now, or
  // none; knownUntilMicros is set to the moment the answer holds up to.
  virtual std::optional<LineChange> changeAfter(int64_t afterMicros, int64_t& knownUntilMicros) = 0;

  // The time of the first change later than afterMicros, whether or not it
  // has happened yet: kNoChangeKnown when the source cannot know it (a live
  // line) or the line will not change again.
  virtual int64_t nextScheduledChange(int64_t afterMicros) {
    (void)afterMicros;
    return kNoChangeKnown;
  }
};

}  // namespace tavrin
