#pragma once
// The audio range a CW tone is looked for and followed in.

namespace tavrin {

constexpr double kLowestPitchHz = 300;
constexpr double kHighestPitchHz = 1200;

}  // namespace tavrin
