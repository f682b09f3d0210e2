#pragma once
// The band map, opened from keyboard mode with F10: the spots heard, by
// frequency, over the menu's rows while the station goes on listening and
// the typing window below goes on keying.  Arrows move the bar, Enter works
// the spot under it, F10 again or Escape closes the map.  Ctrl-G, in
// keyboard mode or in the map, works the next spot up the band from the
// one worked last (down again once the top is passed) without the map.
//
// Working a spot: its call becomes the working call (the duplicate check
// runs as keyboard mode opens again, as after typing the call in the
// Working block), the rig's dial moves so that the station sounds at the
// sidetone pitch, and without a rig the reception looks for it at its pitch.

#include <functional>
#include <string>

namespace tavrin {

struct Station;
struct Spot;

enum class BandMapEnd {
  CLOSED,   // F10 or Escape: keyboard mode goes on as it was
  WORKED,   // a spot was worked: keyboard mode opens again with its call
  BLANKED,  // the idle blanking ended it: the main screen is drawn again
};

// `otherKey` is keyboard mode's own handling of every key the map does not
// take (typed text, the messages, F9, F12...).
BandMapEnd showBandMap(Station& station, const std::function<void(const std::string&)>& otherKey);

// Ctrl-G: true when a spot was worked.
bool grabNextSpot(Station& station);

// Works a spot (as Enter does on it).
void workSpot(Station& station, const Spot& spot);

// The key Ctrl-G gives.
constexpr char kGrabKey = '\x07';

}  // namespace tavrin
