#pragma once
// The message macros of the function keys, and the automatic CQ repeat.

#include <string>

namespace tavrin {

struct Station;

void sendCq3x3(Station& station);
void sendCustomCq(Station& station);
void sendCallMessage(Station& station);
void sendQrzMessage(Station& station);
void sendComeback(Station& station);
void sendOverMessage(Station& station);
void sendMemory(Station& station, int n);
// The text the message key ("F2" .. "F8") sends from a waiting keyboard,
// without keying it (a reply held to be sent later); "" when the key sends
// no message or a call the message names is not set (row 20 then says so).
std::string messageOfKey(Station& station, const std::string& token);
// The 30-second countdown; false when a key ended it (a character typed to
// end it waits in station.typedAfterCountdown for keyboard mode).
// What the window shows of it: "AUTO 26 s - any key stops".
std::string countdownText(int seconds);
bool repeatCountdown(Station& station);

}  // namespace tavrin
