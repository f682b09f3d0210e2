#pragma once
// What the station is on: frequency, mode and band, as the rig reports them
// (read on a thread of its own) or as the operator names them.  Captured with
// each contact.

#include <cstdint>
#include <mutex>
#include <string>

namespace tavrin {

struct RadioReading {
  int64_t frequencyHz = 0;  // 0: not known
  std::string mode;         // an ADIF mode ("CW", "SSB"); "": not known
  std::string band;         // an ADIF band ("20M"); "": not known
  bool fromRig = false;     // read from a rig rather than named by the operator
  std::string problem;      // why the rig gives no reading ("" when it answers)
  std::string rigMode;      // the mode as the rig library names it ("CWR", "LSB"); "" when not from a rig
};

// The ADIF band ("160M" .. "1MM") that holds a frequency, or "" outside every band.
std::string bandForFrequency(int64_t frequencyHz);

// The latest reading, shared between the rig's thread and the program thread.
class RadioState {
 public:
  RadioReading reading() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reading_;
  }
  void update(RadioReading reading) {
    std::lock_guard<std::mutex> lock(mutex_);
    reading_ = std::move(reading);
  }

 private:
  mutable std::mutex mutex_;
  RadioReading reading_;
};

}  // namespace tavrin
