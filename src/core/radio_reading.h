#pragma once
// What the station is on: frequency, mode and band, as the rig reports them
// (read on a thread of its own) or as the operator names them.  Captured with
// each contact.

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/time/clock.h"

namespace tavrin {

struct RadioReading {
  int64_t frequencyHz = 0;  // 0: not known
  std::string mode;         // an ADIF mode ("CW", "SSB"); "": not known
  std::string band;         // an ADIF band ("20M"); "": not known
  bool fromRig = false;     // read from a rig rather than named by the operator
  std::string problem;      // why the rig gives no reading ("" when it answers)
  std::string rigMode;      // the mode as the rig library names it ("CWR", "LSB"); "" when not from a rig
  int64_t answeredAtMicros = 0;  // the rig's last answer on the monotonic clock (0: none yet)
};

// A rig's reading older than this is stale: shown as such on row 1 and
// never written into a contact (while it sends, the rig's thread may wait
// on a rig that has stopped answering for a while before it can tell).
constexpr int64_t kStaleReadingMicros = 2000000;

// "" for a reading that can be believed at `nowMicros`; otherwise why not:
// the rig's problem, or "the rig has not answered for N s".
std::string unbelievedReading(const RadioReading& reading, int64_t nowMicros);

// The ADIF band ("160M" .. "1MM") that holds a frequency, or "" outside every band.
std::string bandForFrequency(int64_t frequencyHz);

// The latest reading, shared between the rig's thread and the program thread.
// Each reading from a rig that answers is stamped with the time it came.
class RadioState {
 public:
  explicit RadioState(Clock& clock) : clock_(clock) {}
  RadioReading reading() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reading_;
  }
  void update(RadioReading reading) {
    int64_t now = clock_.monotonicMicros();
    std::lock_guard<std::mutex> lock(mutex_);
    if (reading.fromRig) reading.answeredAtMicros = reading.problem.empty() ? now : reading_.answeredAtMicros;
    reading_ = std::move(reading);
  }

 private:
  Clock& clock_;
  mutable std::mutex mutex_;
  RadioReading reading_;
};

}  // namespace tavrin
