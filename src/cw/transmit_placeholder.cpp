// Temporary definitions until the transmit engine lands; deleted by it.
#include "core/station.h"
#include "cw/calibration.h"
#include "cw/keying.h"
#include "cw/send_buffer.h"
namespace tavrin {
void computeTiming(Station&) {}
// The station's timer does the waiting; a fractional n reaches it unrounded.
void waitSteps(Station& s, double n) { s.timer.waitSteps(n); }
void sendDot(Station&) {}
void sendDash(Station&) {}
void letterGap(Station&) {}
void wordSpace(Station&) {}
void sendPattern(Station&, const std::string&) {}
// False for every input, and the string is left as it came.
bool sendCharacter(Station&, std::string&) { return false; }
// Drops the queued text without keying it, so the buffer is empty afterwards.
void sendBufferedText(Station& s) { s.sendBuffer.clear(); }
void abortSending(Station&) {}
void installAbortRoutine(Station&) {}
void calibrateSpeed(Station&) {}
}  // namespace tavrin
