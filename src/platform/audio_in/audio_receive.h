#pragma once
// Receiving from audio: the sources of samples (a sound file replayed, the
// sound card's input) and the receive line that a tone detector above the
// platform makes of them.  Devices hands the receiver this line, as changes
// with their times, in place of the port's own, and reads its level as bit 0
// of the control register.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/lines/receive_line.h"

namespace tavrin {

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual double sampleRate() const = 0;
  // Appends the samples that follow the last ones taken: those that have
  // arrived, and for a recording (playsAhead) those due on the clock by
  // `untilMicros`, which may lie ahead.  Returns the clock time at which the
  // last sample taken so far is due (or arrived): the samples' times count
  // back from it one sample period each.  Never waits.  A recording starts
  // playing at the first call.
  virtual int64_t takeSamples(std::vector<float>& out, int64_t untilMicros) = 0;
  // A recording knows its samples before their time; a live input does not.
  virtual bool playsAhead() const { return false; }
  // How long a sound takes from the input's socket to takeSamples (the
  // sound card's own buffering); 0 for a recording.
  virtual int64_t latencyMicros() const { return 0; }
  // For messages: "the sound file rx.wav", "sound card input \"USB Audio\"".
  virtual std::string describe() const = 0;
};

// What the operator sees of the audio while receiving.
struct ReceiveFigures {
  bool fromAudio = false;
  bool toneFound = false;
  float pitchHz = 0;
  float snrDb = 0;    // mark power over noise power in 2500 Hz
  float levelDb = 0;  // the signal's recent peak over the noise floor
};

class ReceiveLineSource {
 public:
  virtual ~ReceiveLineSource() = default;
  // The line now: 1 for a mark.
  virtual int level() = 0;
  // The line for one reception, as changes with their times; each reading
  // is `otherBits` with the line in bit 0.
  virtual std::unique_ptr<LineChanges> open(int otherBits) = 0;
  virtual ReceiveFigures figures() const = 0;
  // How long after a sound's start or end the line changes at most: the
  // input's buffering and the detector's lag.
  virtual int64_t latencyMicros() const { return 0; }
};

}  // namespace tavrin
