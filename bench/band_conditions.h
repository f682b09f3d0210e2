#pragma once
// What a real band does beyond steady white noise, for the audio benchmark:
// static crashes, a receiver's filter in front of the audio, noise with no
// signal in it; and the rows of the real band's table.

#include <cstdint>
#include <vector>

#include "audio_case.h"

namespace tavrin::bench {

// Static crashes: bursts of noise arriving at random, 3 a second on
// average, each 2 to 20 ms long and 20 dB above the key-down tone power
// `tonePower` in the receiver's pass band, through whose filter they come.
constexpr double kCrashesPerSecond = 3, kCrashShortestMs = 2, kCrashLongestMs = 20, kCrashOverToneDb = 20;
void addCrashes(std::vector<float>& samples, double sampleRate, double tonePower, uint32_t seed);

// The receiver's filters the audio may come through: a speech filter of
// 300 to 2700 Hz, and a CW filter 500 Hz wide round the wanted pitch.
constexpr double kSsbLowHz = 300, kSsbHighHz = 2700, kCwFilterWidthHz = 500;
void throughFilter(std::vector<float>& samples, double sampleRate, double lowHz, double highHz);

// The noise-alone files: a short over at +6 dB, so that the receiver has a
// pitch and a speed as between two overs, then ten minutes of noise alone;
// everything printed beyond the over is wrong.
constexpr double kNoiseAloneSeconds = 600;
constexpr const char* kNoiseAloneOver = "CQ CQ DE W1AW W1AW K";

// The neighbour close to the wanted station: 60 Hz away, 6 dB weaker,
// already sending; the wanted one at 0 dB.
constexpr double kCloseNeighbourOffsetHz = 60, kCloseNeighbourDb = -6;

// The stations set far from the sender's speed: {station, sender}.
struct FarSpeed {
  float stationWpm, senderWpm;
};
constexpr FarSpeed kFarSpeeds[] = {{20, 35}, {20, 50}, {60, 25}};

// The real band's rows: Rayleigh fading at +6 dB, crashes, the close
// neighbour, a station set far from the sender's speed, the receiver's
// filters, -12 dB, each keyed both ways; and noise alone, white and with
// crashes.
std::vector<AudioCase> bandCases();

}  // namespace tavrin::bench
