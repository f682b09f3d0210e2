#pragma once
// The rows of the audio benchmark's table of what a real band does beyond
// steady white noise (the crashes and filters in support/band_audio.h).

#include <vector>

#include "audio_case.h"
#include "support/band_audio.h"

namespace tavrin::bench {

using testing::addCrashes;
using testing::kCrashesPerSecond, testing::kCrashShortestMs, testing::kCrashLongestMs, testing::kCrashOverToneDb;
using testing::throughFilter;
using testing::kSsbLowHz, testing::kSsbHighHz, testing::kCwFilterWidthHz;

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
