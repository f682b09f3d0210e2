#pragma once
// Reception from audio on the simulated platform, for the tests of the tone
// detector and of the audio sources: a station in keyboard mode's window,
// the samples driving its receive line through the tone detector, and the
// receiver running until the audio has played out.

#include <memory>
#include <string>
#include <vector>

#include "core/station.h"
#include "cw/generate/keyed_audio.h"
#include "cw/listen/front/tone_line.h"
#include "platform/audio_in/audio_receive.h"
#include "platform/setup/sim_platform.h"

namespace tavrin::testing {

struct AudioReception {
  explicit AudioReception(float speedWpm = 20, float toneHz = 800);

  // Installs the source as the receive line; the receiver then runs until a
  // key `lengthSeconds` after the start.  Returns what it wrote, without
  // trailing blanks.
  std::string receive(std::unique_ptr<AudioSource> source, double lengthSeconds);
  // The same for samples held in memory.
  std::string receive(std::vector<float> samples, double sampleRate);

  SimPlatform sim;
  Station station;
  ToneLine* line = nullptr;  // owned by the devices once receive has run
  bool noiseBlanker = false;  // TAVRIN_BLANKER=on
};

// A keyed text as audio: no jitter, 5 ms edges, noise when `snrDb` is given.
std::vector<float> keyedTextAudio(const std::string& text, float wpm, double sampleRate, double pitchHz,
                                  const double* snrDb = nullptr, double driftHzPerSecond = 0, uint32_t seed = 1);

// The same with every option of the keyed audio (phase, chirp, fading, noise)
// as given; the stream keyed at `wpm` with `jitter` (of a unit, per element).
std::vector<float> keyedTextAudio(const std::string& text, float wpm, const KeyedAudioOptions& audio,
                                  double jitter = 0, uint32_t seed = 1);

// The fewest characters to insert, delete or change to turn one text into
// the other: the errors of a copy against what was sent.
size_t editDistance(const std::string& a, const std::string& b);

}  // namespace tavrin::testing
