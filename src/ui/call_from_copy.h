#pragma once
// Insert in keyboard mode: the call the other station sent, taken from what
// was last received, as the working call.

namespace tavrin {

struct Station;

// Takes the call after the latest DE (or else the newest call-shaped word
// that is not the station's own) from the reception row's copy as the
// working call, shows it in the legend and the Working block and runs the
// duplicate check; pressed again, the call before it in the copy.  Row 20
// says what was taken, or that the copy holds no call.
void takeCallFromCopy(Station& station);

constexpr const char* kNoCallInCopyNote = "No call in what was received (F9 receives)";

}  // namespace tavrin
