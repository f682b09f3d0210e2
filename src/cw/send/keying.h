#pragma once
// Element timing and keying: the wait-step counts and the routines that key
// dots, dashes, gaps, patterns and the character at the head of the buffer.

#include <cstdint>
#include <string>

namespace tavrin {

struct Station;

// On the machine's own clock, how long before each deadline a wait stops
// sleeping and spins, to begin with.  After a sleep of tens of milliseconds,
// as between key edges, this machine wakes some 85 us late as a rule and up
// to about 190 us late at the 99th percentile; the margin then follows what
// the waits show on the machine at hand (see SpinMargin).
constexpr int64_t kKeyingSpinMicros = 200;

void computeTiming(Station& station);
void waitSteps(Station& station, double n);
void sendDot(Station& station);
void sendDash(Station& station);
void letterGap(Station& station);
void wordSpace(Station& station);
// The steps the two gaps wait.
double letterGapSteps(const Station& station);
double wordSpaceSteps(const Station& station);
void sendPattern(Station& station, const std::string& pattern);
// PTT on before a transmission keys anything: raised and its lead waited
// when it is off, kept when it is on (a release waiting for its tail is
// called off).  Nothing without PTT.
void raisePtt(Station& station);
// Keys the character or prosign at the head of buffer; true when it has
// already removed what it keyed (a prosign).
bool sendCharacter(Station& station, std::string& buffer);
// The same up to the character's last key-up: the wait that ends it (the
// letter gap, or the word space for a blank; 0 for what keys nothing) is
// given back for the caller to wait once it has done its own work between
// characters, so that work runs inside the gap instead of lengthening it.
// `removed` as sendCharacter's result.
double keyCharacter(Station& station, std::string& buffer, bool& removed);

}  // namespace tavrin
