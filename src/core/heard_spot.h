#pragma once
// A spot the station heard: into the band map's store and out to whatever
// else takes spots (the spot server).  Called from the thread that heard
// it; nothing here waits.

namespace tavrin {

struct Station;
struct Spot;

void takeHeardSpot(Station& station, const Spot& spot);

}  // namespace tavrin
