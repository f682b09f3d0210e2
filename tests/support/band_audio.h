#pragma once
// What a real band does to a signal beyond steady white noise, for the tests
// and the audio benchmark alike: fading, static crashes, a neighbour close
// by, and a receiver's filter in front of the sound card.

#include <cstdint>
#include <vector>

namespace tavrin::testing {

// Slow fading: the gain swings between 0 dB and -depthDb, `hz` times a second.
void fadeSinusoidally(std::vector<float>& samples, double sampleRate, double depthDb, double hz);
// Rayleigh fading with the given Doppler spread (mean power kept), as one
// path whose amplitude and phase wander; the signal is narrow round `pitchHz`.
void fadeRayleigh(std::vector<float>& samples, double sampleRate, double pitchHz, double dopplerHz, uint32_t seed);

// Static crashes: bursts of noise arriving at random, 3 a second on
// average, each 2 to 20 ms long and 20 dB above the key-down tone power
// `tonePower` in the receiver's pass band, through whose filter they come.
constexpr double kCrashesPerSecond = 3, kCrashShortestMs = 2, kCrashLongestMs = 20, kCrashOverToneDb = 20;
void addCrashes(std::vector<float>& samples, double sampleRate, double tonePower, uint32_t seed);

// A neighbour sending already when the wanted station starts: `neighbour`
// (its own key-down power `neighbourPower`) is mixed in `overDb` over the
// wanted signal's key-down power `wantedPower`, `kNeighbourLeadSeconds`
// ahead of it, and ends with the wanted signal.  Returns the mix.
constexpr double kNeighbourLeadSeconds = 1.5;
std::vector<float> withNeighbour(const std::vector<float>& wanted, double wantedPower,
                                 const std::vector<float>& neighbour, double neighbourPower, double overDb,
                                 double sampleRate);

// The receiver's filters the audio may come through: a speech filter of
// 300 to 2700 Hz, and a CW filter 500 Hz wide round the wanted pitch.
constexpr double kSsbLowHz = 300, kSsbHighHz = 2700, kCwFilterWidthHz = 500;
void throughFilter(std::vector<float>& samples, double sampleRate, double lowHz, double highHz);

}  // namespace tavrin::testing
