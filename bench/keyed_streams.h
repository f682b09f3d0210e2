#pragma once
// The bench's own keying: a text as a keyed stream at a speed, with a little
// timing jitter, and that stream as audio at a pitch, in noise if asked.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ports/simulated_port.h"

namespace tavrin::bench {

constexpr uint32_t kTextSeed = 5;       // the bench's texts are qsoText(kTextSeed + ..., length)
constexpr double kJitterUnits = 0.10;   // of a unit, each mark and gap of the own keying
constexpr double kLeadInSeconds = 0.5;  // silence before the first mark

std::vector<LineSegment> keyedStream(const std::string& text, float wpm, uint32_t seed, double jitter = kJitterUnits,
                                     float weight = 1);
// `snrDb` null: no noise.
std::vector<float> keyedAudio(const std::vector<LineSegment>& stream, double sampleRate, double pitchHz,
                              const double* snrDb = nullptr, uint32_t noiseSeed = 1);

}  // namespace tavrin::bench
