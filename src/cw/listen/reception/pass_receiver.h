#pragma once
// The receiver pass by pass: the line read every 2.4 us by busy-waiting.
// Not used by the program; the measure the waiting receiver is held to.

#include <string>

namespace tavrin {

struct Station;

// Receives until a key, as receiveMorseWithTranscript does.
void receiveMorsePassByPass(Station& station, std::string& transcript);

}  // namespace tavrin
