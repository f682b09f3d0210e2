#pragma once
// The told-timing receiver: the benchmark's reference for what can be copied
// at all.  It is told where every element of the wanted signal truly starts
// and ends (from the signal keyed clean) and how strong each would arrive,
// and decides each mark or gap alone, mark or no mark, from its matched
// filter's energy at the true pitch: the likelihood of a tone of that
// strength against noise alone, the noise's variance known.  What it decides
// is read with the true unit.  No receiver that must find the timing itself
// does better on the same file, short of a model of the language.

#include <string>

#include "audio_case.h"

namespace tavrin::bench {

// The text the told-timing receiver copies from a case's sound, keyed at
// `wpm` on `pitchHz`.
std::string readWithToldTiming(const CaseSound& sound, double sampleRate, double pitchHz, float wpm);

}  // namespace tavrin::bench
