#pragma once
// The status line on row 20, just above the operating window, while the
// receiver runs: from audio the pitch, the signal-to-noise ratio and a level
// bar; from any source the received speed once a few characters are in.
//   RX 712 Hz  SNR 14 dB  [#####...]  23 WPM

#include <cstdint>
#include <string>

#include "platform/audio_receive.h"

namespace tavrin {

class Console;
class Devices;

constexpr int kReceiveStatusRow = 20;
constexpr int64_t kReceiveStatusPeriodMicros = 200000;  // five times a second
constexpr int kCharactersBeforeSpeed = 5;

// The line's text; `wpm` is 0 while the speed is not yet known.
std::string receiveStatusText(const ReceiveFigures& figures, float wpm);

class ReceiveStatus {
 public:
  ReceiveStatus(Console& console, Devices& devices) : console_(console), devices_(devices) {}
  // Called often from the receive loop; rewrites the row when its time has
  // come.  `rxUnit` is the receiver's unit in passes, `characters` how many
  // it has decoded.  True when the screen changed.
  bool update(int64_t nowMicros, float rxUnit, int characters);
  // Reception is over: the row is blank again.
  void finish();

 private:
  Console& console_;
  Devices& devices_;
  int64_t nextMicros_ = 0;
  bool shown_ = false;
};

}  // namespace tavrin
