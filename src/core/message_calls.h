#pragma once
// Whether the calls a message names are there to be keyed.  The station's
// own call left empty is stored as "EMPTY ", and a working call cleared as
// "QRZ ": neither is a call to put on the air.

#include <string>

namespace tavrin {

struct Station;

bool myCallSet(const Station& station);
bool workingCallSet(const Station& station);

// What a message names besides its fixed words.
struct CallsNamed {
  bool mine = false;
  bool working = false;
};

// True when every call the message names is set.
bool callsSet(const Station& station, CallsNamed named);
// The same; when one is missing, row 20 says which
// is missing and where it is set, and nothing of the message may be keyed.
bool callsReadyFor(Station& station, CallsNamed named);

constexpr const char* kNoMyCallNote = "NOT SENT - no call of yours is set: Mycall on the main menu sets it";
constexpr const char* kNoWorkingCallNote = "NOT SENT - no working call: the Working block on the main menu sets it";

}  // namespace tavrin
