#pragma once
// The key port: released before anything is keyed, with the control port and
// the receive levels derived from what it reads back.

namespace tavrin {

struct Station;

// Release the key line on portAddress, derive controlPort and the receive levels.
void initPort(Station& station);

}  // namespace tavrin
