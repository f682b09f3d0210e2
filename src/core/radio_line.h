#pragma once
// The radio on the clock line (row 1), in the two stretches the row leaves
// free: mode and band after the date (columns 12 to 19), the frequency
// before the time (columns 60 to 68), as "CW 20M" and "14.025.00".  A rig
// that does not answer shows "RIG?" and "NO ANSWER"; a reading that has not
// been renewed for two seconds shows "STALE" before its frequency.

#include <string>

namespace tavrin {

struct RadioReading;
struct Station;

constexpr int kRadioModeColumn = 12;
constexpr int kRadioModeWidth = 8;
constexpr int kRadioFrequencyColumn = 60;
constexpr int kRadioFrequencyWidth = 9;

// "14.025.00" (megahertz, kilohertz, tens of hertz); fewer digits above
// 100 MHz so that it fits nine columns; "" for 0.
std::string shownFrequency(int64_t frequencyHz);
// The two stretches as shown, each padded to its width.
// `stale`: the reading is older than kStaleReadingMicros.
std::string shownModeAndBand(const RadioReading& reading, bool stale = false);
std::string shownFrequencyOf(const RadioReading& reading);

// Writes them where the row's cells are blank or still show the last
// reading; what a screen wrote there itself is left alone.  Also between
// the characters of a transmission, so that a rig gone quiet meanwhile is
// seen at once.
void showRadioOnClockLine(Station& station);

}  // namespace tavrin
