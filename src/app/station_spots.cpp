/*
 * Sets the lifetime of the station's spots and, when serving is on, publishes each spot given to
 * spotsOut through a spot server as a text line.
 */
#include "app/station_spots.h"

#include "core/spot.h"

namespace tavrin {

std::string spotterCall(const Station& station) {
  std::string call = station.config.myCall;
  while (!call.empty() && call.back() == ' ') call.pop_back();
  while (!call.empty() && call.front() == ' ') call.erase(0, 1);
  return call;
}

StationSpots::StationSpots(Station& station, const SpotSettings& settings) : station_(station), settings_(settings) {
  station.spots.setLifetimeMicros(settings.lifetimeMicros);
}

void StationSpots::start() {
  if (!settings_.serve || server_) return;
  const std::string spotter = spotterCall(station_);
  SpotServer::Options options;
  options.name = (spotter.empty() ? std::string("NOCALL") : spotter) + "-#";
  options.replayMicros = settings_.lifetimeMicros;
  auto server = std::make_shared<SpotServer>(options);
  std::string problem;
  // On failure server_ stays null, so a later start() tries again.
  if (!server->start(settings_.address, problem)) {
    station_.pendingReport = "TAVRIN_SPOTS: " + problem + "; no spots are served";
    return;
  }
  server_ = server;
  // The callback shares ownership of the server and keeps the spotter's call as it was at start.
  station_.spotsOut = [server, spotter](const Spot& spot) { server->publish(spotLine(spot, spotter)); };
}

StationSpots::~StationSpots() {
  // Unhooked before the stop, so later spots find no callback.
  station_.spotsOut = nullptr;
  if (server_) server_->stop();
}

}  // namespace tavrin
