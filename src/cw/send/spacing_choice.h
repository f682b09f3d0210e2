#pragma once
// The spacing of keyed Morse, chosen with TAVRIN_SPACING: "standard" (also
// when unset) keys 3 units between the characters of a word and 7 between
// words, so that the speed shown is the PARIS speed keyed; "wide" keys 4 and
// 8.  Anything else is told in one line and gives standard.

#include <string>
#include <vector>

#include "core/station.h"

namespace tavrin {

Spacing chooseSpacing(const std::string& setting, std::vector<std::string>& messages);
// Units of key-up time the character's end adds after its last element's
// own gap (2 standard, 3 wide).
int letterGapUnits(Spacing spacing);
// How long "PARIS" (no blank after it) lasts at 30 WPM with this spacing,
// the measure of the calibration: 46 units of 40 ms standard; wide keeps
// the 2 seconds it always had.
float parisSecondsAtThirty(Spacing spacing);

}  // namespace tavrin
