#pragma once
// The status line on row 20, just above the operating window, while the
// receiver runs: from audio the pitch, the signal-to-noise ratio and a level
// bar; from any source the received speed once a few characters are in.
//   RX 712 Hz  SNR 14 dB  [#####...]  23 WPM
// When reception ends the row is left blank, for the last received line.

#include <cstdint>
#include <string>

#include "cw/listen/front/speed_estimate.h"
#include "platform/audio_in/audio_receive.h"
#include "platform/lines/receive_line.h"

namespace tavrin {

struct Station;

constexpr int kReceiveStatusRow = 20;
constexpr int64_t kReceiveStatusPeriodMicros = 200000;  // five times a second
// About three characters' worth of marks before the speed is shown.
constexpr size_t kMarksBeforeSpeed = 10;

// The line's text; `wpm` is 0 while the speed is not yet known.
std::string receiveStatusText(const ReceiveFigures& figures, float wpm);

class ReceiveStatus {
 public:
  explicit ReceiveStatus(Station& station);
  // Each change of the receive line, for the speed.
  void lineChanged(const LineChange& change);
  // Rewrites the row when its time has come.  `decodedWpm`: the speed as
  // the decoder has read it, when it tells one (0 otherwise): from audio its
  // decided lengths are the better guide, the line's marks being broken up
  // or run together in noise.
  void update(int64_t nowMicros, float decodedWpm = 0);
  int64_t nextUpdateMicros() const { return nextMicros_; }
  // Reception is over: the row is blank again.
  void finish();

 private:
  Station& station_;
  SenderSpeed speed_;
  int64_t markStart_ = -1;
  int64_t spaceStart_ = -1;
  int64_t nextMicros_ = 0;
  bool shown_ = false;
};

}  // namespace tavrin
