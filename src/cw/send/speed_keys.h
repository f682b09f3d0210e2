#pragma once
// PgUp and PgDn in keyboard mode: the speed up or down by 2 WPM within 5 to
// 60, whether the keyboard is waiting or sending (the next character keys at
// the new speed), shown at once in the Speed block of the main screen.

#include <string>

namespace tavrin {

struct Station;

constexpr float kSpeedStepWpm = 2;

// +1 for PgUp, -1 for PgDn, 0 for every other key (as readKey gives it).
int speedStepOfKey(const std::string& key);
// Moves the speed one step (+1 or -1), recomputes the timing and rewrites
// the Speed block; the text window and its cursor are left as they were.
void stepSpeed(Station& station, int step);

}  // namespace tavrin
