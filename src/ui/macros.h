#pragma once
// The message macros of the function keys, and the automatic CQ repeat.

namespace tavrin {

struct Station;

void sendCq3x3(Station& station);
void sendCustomCq(Station& station);
void sendCallMessage(Station& station);
void sendQrzMessage(Station& station);
void sendComeback(Station& station);
void sendOverMessage(Station& station);
void sendMemory(Station& station, int n);
// The 30-second countdown; false when a key ended it.
bool repeatCountdown(Station& station);

}  // namespace tavrin
