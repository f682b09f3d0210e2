#pragma once
// Element timing and keying: the wait-step counts and the routines that key
// dots, dashes, gaps, patterns and the character at the head of the buffer.

#include <cstdint>
#include <string>

namespace tavrin {

struct Station;

// On the machine's own clock, how long before each deadline a wait stops
// sleeping and spins.  A sleep here wakes up to about 85 us late with the
// 1 ns timer slack the program asks for (up to about 130 us with the
// default slack), so with 100 us nearly every key edge is taken from the
// spin and lands within a few microseconds of its count, for well under
// 0.1 % of a core at 20 WPM.
constexpr int64_t kKeyingSpinMicros = 100;

void computeTiming(Station& station);
void waitSteps(Station& station, double n);
void sendDot(Station& station);
void sendDash(Station& station);
void letterGap(Station& station);
void wordSpace(Station& station);
void sendPattern(Station& station, const std::string& pattern);
// Keys the character or prosign at the head of buffer; true when it has
// already removed what it keyed (a prosign).
bool sendCharacter(Station& station, std::string& buffer);

}  // namespace tavrin
