/*
 * Turns the spacing setting into the letter gap that keying waits and the PARIS duration that
 * calibration divides by.
 */
#include "cw/send/spacing_choice.h"

namespace tavrin {

Spacing chooseSpacing(const std::string& setting, std::vector<std::string>& messages) {
  if (setting == "wide") return Spacing::WIDE;
  // The match is exact: "Wide" is reported, an empty setting is not.
  if (!setting.empty() && setting != "standard")
    messages.push_back("TAVRIN_SPACING=" + setting + ": not a spacing (standard or wide); standard is used.");
  return Spacing::STANDARD;
}

int letterGapUnits(Spacing spacing) { return spacing == Spacing::WIDE ? 3 : 2; }

float parisSecondsAtThirty(Spacing spacing) { return spacing == Spacing::WIDE ? 2.0f : 46 * 0.04f; }

}  // namespace tavrin
