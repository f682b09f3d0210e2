#pragma once
// Element timing and keying: the wait-step counts and the routines that key
// dots, dashes, gaps, patterns and the character at the head of the buffer.

#include <string>

namespace tavrin {

struct Station;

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
