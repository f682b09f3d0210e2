#pragma once
// Where the rig's dial goes to work a spot: so that the station sounds at
// the sidetone pitch (zero beat).  A spot's frequency is the dial it was
// heard on plus its pitch for the modes whose audio rises with the signal
// (CW, USB and their data forms), minus it for the inverted ones (CW-R,
// LSB); the dial that puts it at the sidetone pitch follows the same rule.

#include <cstdint>
#include <string>

namespace tavrin {

struct Spot;
struct RadioReading;

// +1 when the audio rises with the signal's frequency in this rig mode, -1
// when it falls (CWR, LSB, PKTLSB, ...).
int audioSenseOfRigMode(const std::string& rigMode);

// The dial in hertz that puts the spot's station at `toneHz`, for a rig in
// the mode and on the dial `now` gives; 0 when there is no moving it (no
// dial known, no rig).
int64_t zeroBeatDialHz(const Spot& spot, const RadioReading& now, float toneHz);

}  // namespace tavrin
