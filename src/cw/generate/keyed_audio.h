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

  // How the carrier's phase runs from mark to mark: on without a break (a
  // keyed oscillator), restarted at 0 at each mark's start (a generator that
  // makes every element afresh), or restarted at a random phase.
  enum class Phase { CONTINUOUS, RESTART_AT_ZERO, RESTART_AT_RANDOM };
  Phase phase = Phase::CONTINUOUS;
  // The phase jumps by this much in the middle of every mark at least
  // jumpMarksFromSeconds long (the dashes, when set between dot and dash).
  double phaseJumpDegrees = 0;
  double jumpMarksFromSeconds = 1e9;
  // Chirp: each mark starts this far above the pitch, the offset dying away
  // with this time constant.
  double chirpHz = 0;
  double chirpSeconds = 0.01;
  // Slow fading: the tone sinks by up to fadeDepthDb and back, fadeHz times a second.
  double fadeDepthDb = 0;
  double fadeHz = 0.2;
  // Rayleigh fading: the tone passes a random channel whose gain and phase
  // change at about this rate (its Doppler spread); its mean power is one.
  double rayleighHz = 0;
  uint32_t fadingSeed = 2;
};

std::vector<float> renderKeyedAudio(const std::vector<LineSegment>& stream, const KeyedAudioOptions& options);

// The standard deviation of white noise at `sampleRate` that gives `snrDb`
// against a tone of `amplitude` (power amplitude^2 / 2) in 2500 Hz.
double noiseDeviationFor(double amplitude, double snrDb, double sampleRate);

}  // namespace tavrin
