#pragma once
// The send buffer: keys everything in station.sendBuffer with type-ahead,
// in-flight messages and Backspace; and the F1 abort routine.

namespace tavrin {

struct Station;

void sendBufferedText(Station& station);
void abortSending(Station& station);
// After the program was stopped and went on: what was waiting is dropped as
// an abort drops it, and the window says so when there was any.  Nothing
// goes on by itself after a stop.
void dropAfterStop(Station& station);
constexpr const char* kDroppedAfterStop = "STOPPED - what was waiting is not sent";
// Makes F1 run abortSending while the console's abort trap is on, and
// dropAfterStop after a stop.
void installAbortRoutine(Station& station);

}  // namespace tavrin
