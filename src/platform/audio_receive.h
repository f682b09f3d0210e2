#pragma once
// Receiving from audio: the sources of samples (a sound file replayed, the
// sound card's input) and the receive line that a tone detector above the
// platform makes of them.  Devices reads the line in place of bit 0 of the
// control register, so the receiver reads it as it reads the port.

#include <memory>
#include <string>
#include <vector>

namespace tavrin {

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual double sampleRate() const = 0;
  // Appends the samples that have arrived since the last call; never waits.
  // A replay delivers those whose time has come on the clock, from the first
  // call on.
  virtual void takeSamples(std::vector<float>& out) = 0;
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
  virtual ReceiveFigures figures() const = 0;
};

}  // namespace tavrin
