#pragma once
// How the band map looks: the spots of the band the station is on, by
// frequency, in columns of 22 characters over rows 2 to 19 of keyboard
// mode's screen (the menu's rows), the received line on row 20 and the
// typing window below left as they are.
//
//   row 2        BAND MAP  20M  7 spots              (the title)
//   rows 4-18    14025.3 * K2XYZ     14031.0   W1AW       ...
//   columns 69-  the chosen spot: call, SNR, speed, CQ or DE, time, worked
//   row 19       the keys
//
// The newest spot has a "*" before its call; a spot heard in the last
// minute is bright, one not heard for five minutes dim; a call already
// worked (on this band, when the band is known) is in lower case and dim.

#include <string>
#include <vector>

#include "core/spot_store.h"

namespace tavrin {

struct Station;

constexpr int kBandMapTop = 2;
constexpr int kBandMapBottom = 19;
constexpr int kBandMapRows = 15;     // spots in one column
constexpr int kBandMapColumns = 3;   // columns on one page
constexpr int kBandMapPage = kBandMapRows * kBandMapColumns;

struct BandMapView {
  std::vector<MappedSpot> spots;  // those shown, lowest first
  std::string band;               // the band the station is on ("" when not known)
  int chosen = 0;                 // the spot under the bar
  bool skimming = false;          // a skimmer fills the map (else it stays empty)
};

// The spots to show now: every spot heard at a pitch, and those with a
// frequency on the station's band (all of them when the band is not known).
BandMapView viewOfSpots(Station& station);
// The band a spot was heard on: from its frequency, else the station's.
std::string bandOfSpot(const Spot& spot, const std::string& stationBand);
// The 21 characters a spot takes in its column.
std::string spotCellText(const MappedSpot& spot, bool worked);
// Draws the whole map (rows 2 to 19).
void drawBandMap(Station& station, const BandMapView& view);

}  // namespace tavrin
