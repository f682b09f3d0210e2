#pragma once

namespace tavrin {

struct Station;

// Measures loopsPerSecond by timing "PARIS" at 30 WPM with the key writes
// sent to the status register.
void calibrateSpeed(Station& station);

}  // namespace tavrin
