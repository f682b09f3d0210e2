#pragma once
// Listening all the time in keyboard mode (TAVRIN_LISTEN=always): the
// receive line from the radio's audio is decoded while the operator types,
// on the same pipeline and decoder as F9, with the station's own keying
// held out (see held_line.h).  The decoding runs on a thread of its own, so
// the key loop and the keying never wait on it; the program thread takes
// what it decoded whenever a screen waits for a key, and puts it on row 20
// and into the transcript.  On the simulated platform the same work runs on
// the program thread at those moments instead, in virtual time.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio_in/audio_receive.h"

namespace tavrin {

struct Station;

// What one look at the listening brings.
struct Heard {
  std::string text;        // decoded since the last look; ' ' at a word space
  ReceiveFigures figures;  // of the audio, as of the listening's latest pass
  float wpm = 0;           // the received speed; 0 while not yet known
};

class ContinuousReception {
 public:
  // Opens the receive line; with `onThread` the decoding starts on its own thread.
  ContinuousReception(Station& station, bool onThread);
  ~ContinuousReception();
  ContinuousReception(const ContinuousReception&) = delete;
  ContinuousReception& operator=(const ContinuousReception&) = delete;

  // What was decoded since the last take.  Never waits on the decoding: when
  // its thread is handing over at this very moment, nothing new this time.
  Heard take();
  // The operator changed the speed: the default hang follows it.
  void setSpeedWpm(float wpm);
  // The hang in force (the setting, or two dots plus the line's latency).
  int64_t hangMicros() const;

  // The program thread's own: when text last came, when the status row is due.
  int64_t lastHeardMicros = 0;
  int64_t nextStatusMicros = 0;

  struct Listener;

 private:
  std::unique_ptr<Listener> listener_;
};

// The hang after each key-up when TAVRIN_LISTEN_HANG does not set it: two
// dots at the sending speed plus the receive line's latency.
int64_t defaultListenHangMicros(float speedWpm, int64_t lineLatencyMicros);

// Keyboard mode's side.  Listening runs only with the setting on and an
// audio receive line.
void startListening(Station& station);
void stopListening(Station& station);
bool listeningAllTheTime(const Station& station);
// A screen waits for a key: the newly decoded text goes to row 20 and the
// transcript.  Returns the moment it next wants a turn.
int64_t serviceListening(Station& station);
// F9 while listening: the one reception shown in the window as well, with
// the audio's status on row 20, until a key (which is consumed).
void receiveWhileListening(Station& station);

}  // namespace tavrin
