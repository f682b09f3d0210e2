#pragma once
// The station's spots for a whole run: the band map's lifetime, and with
// TAVRIN_SPOTS the spot server, to which every spot heard goes as its
// DX-cluster line with the station's call (as cw.dat gave it at start) as
// the spotter.

#include <memory>

#include "app/spot_settings.h"
#include "core/station.h"
#include "platform/net/spot_server.h"

namespace tavrin {

class StationSpots {
 public:
  StationSpots(Station& station, const SpotSettings& settings);
  // Opens the server (after start-up, which reads the station's call); a
  // port that cannot be had is told as a report on the first screen.
  void start();
  ~StationSpots();
  SpotServer* server() { return server_.get(); }

 private:
  Station& station_;
  SpotSettings settings_;
  std::shared_ptr<SpotServer> server_;
};

// The call a spot line names as its spotter: the station's own, without its blank.
std::string spotterCall(const Station& station);

}  // namespace tavrin
