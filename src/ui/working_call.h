#pragma once
// A call becoming the working call, however it was chosen (typed in the
// Working block, taken from the band map): the contact's date and time are
// taken and the duplicate check waits for keyboard mode to open.

#include <string>

namespace tavrin {

struct Station;

// `call` as typed or copied, upper case, no trailing blank; empty gives QRZ.
void takeWorkingCall(Station& station, const std::string& call);

}  // namespace tavrin
