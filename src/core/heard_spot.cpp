/*
 * Stores a spot with its monotonic time, then passes it to spotsOut if set.
 */
#include "core/heard_spot.h"

#include "core/station.h"

namespace tavrin {

void takeHeardSpot(Station& station, const Spot& spot) {
  station.spots.add(spot, station.devices.monotonicMicros());
  if (station.spotsOut) station.spotsOut(spot);
}

}  // namespace tavrin
