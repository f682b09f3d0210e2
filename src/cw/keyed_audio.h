#pragma once
// Keyed audio: a receive-line stream (see signal_generator.h) sounded as a
// tone with raised-cosine edges in white noise, as a receiver's audio output
// would give it.  Used by the tone detector's tests and benchmark, and to make
// sound files by hand.

#include <cstdint>
#include <vector>

#include "platform/ports/simulated_port.h"

namespace tavrin {

struct KeyedAudioOptions {
  double sampleRate = 48000;
  double pitchHz = 700;
  double driftHzPerSecond = 0;  // the pitch moves this much each second
  double edgeSeconds = 0.005;   // rise and fall, centred on each line change
  double amplitude = 0.1;       // of the tone at key-down
  // Key-down tone power over the noise power in 2500 Hz; none when absent.
  bool noise = false;
  double snrDb = 0;
  uint32_t noiseSeed = 1;
};

std::vector<float> renderKeyedAudio(const std::vector<LineSegment>& stream, const KeyedAudioOptions& options);

// The standard deviation of white noise at `sampleRate` that gives `snrDb`
// against a tone of `amplitude` (power amplitude^2 / 2) in 2500 Hz.
double noiseDeviationFor(double amplitude, double snrDb, double sampleRate);

}  // namespace tavrin
