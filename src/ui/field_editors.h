#pragma once
// The in-place editors of the main menu and the setters behind them.

#include "core/screen.h"

namespace tavrin {

struct Station;

Screen editMyCall(Station& station);
Screen editWorkingCall(Station& station);
Screen enterSpeed(Station& station);          // the in-place entry, then setSpeed
Screen enterToneFrequency(Station& station);  // the in-place entry, then setToneFrequency
Screen toggleSidetone(Station& station);
void setSpeed(Station& station, double value);
void setToneFrequency(Station& station, double value);

}  // namespace tavrin
