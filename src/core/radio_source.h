#pragma once
// Where the station's radio reading comes from: the rig (through its watch)
// or the operator, who names the band and perhaps the frequency
// (TAVRIN_BAND, TAVRIN_FREQ, and F11 in keyboard mode when no rig is
// connected).

#include <cstdint>
#include <string>
#include <vector>

#include "core/radio_reading.h"
#include "platform/rig/rig_watch.h"

namespace tavrin {

struct Station;

// The band and frequency the operator named; empty and 0 when none.
struct NamedRadio {
  std::string band;
  int64_t frequencyHz = 0;
};

// TAVRIN_BAND ("20M", "20m", "20") and TAVRIN_FREQ (megahertz: "14.025");
// what cannot be used is told in `messages` and left out.  A frequency
// names its band; a band named beside it that does not hold it is told.
NamedRadio nameRadio(const std::string& band, const std::string& frequency, std::vector<std::string>& messages);

// The ADIF mode of a rig library mode name: CW and CWR are CW, USB and LSB
// are SSB, the packet and data modes are DATA; "" for none.
std::string adifModeOfRigMode(const std::string& rigMode);

// The reading a rig report gives: frequency, mode and band when it answers,
// the problem when not.
RadioReading readingOfRig(const RigReport& report);
// The reading of what the operator named (mode CW).
RadioReading readingOfNamed(const NamedRadio& named);

// The band F11 steps to from `band`: 160M, 80M, ... 10M, 6M, 2M, 70CM, and
// round again; 160M from none.
std::string nextNamedBand(const std::string& band);
// F11 in keyboard mode: the next band, the named frequency dropped (it is
// not on that band); nothing while a rig gives the band.
void stepNamedBand(Station& station);

}  // namespace tavrin
