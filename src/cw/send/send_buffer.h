#pragma once
// The send buffer: keys everything in station.sendBuffer with type-ahead,
// in-flight messages and Backspace; and the F1 abort routine.

namespace tavrin {

struct Station;

void sendBufferedText(Station& station);
void abortSending(Station& station);
// Makes F1 run abortSending while the console's abort trap is on.
void installAbortRoutine(Station& station);

}  // namespace tavrin
