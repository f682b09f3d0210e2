#include "ui/band_map.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "core/key_reader.h"
#include "core/spot_tuning.h"
#include "core/station.h"
#include "cw/send/send_buffer.h"
#include "log/worked_calls.h"
#include "ui/band_map_view.h"
#include "ui/working_call.h"

namespace tavrin {

namespace {

// How often the open map is drawn again: the spots age, new ones come.
constexpr int64_t kRedrawMicros = 1000000;
// The menu's rows, as pixels (rows 2 to 19).
constexpr int kSavedTop = (kBandMapTop - 1) * kCellPixels;
constexpr int kSavedBottom = kBandMapBottom * kCellPixels - 1;

// The spot nearest to where the map stands (the spot worked last, else the
// rig's dial), so that the bar opens where the operator left it.
int nearestSpot(const Station& station, const BandMapView& view) {
  if (view.spots.empty()) return 0;
  const BandMapPlace& place = station.bandMapPlace;
  RadioReading radio = station.radio.reading();
  if (!place.any && radio.frequencyHz <= 0) return 0;
  const double target = place.any ? place.positionHz : static_cast<double>(radio.frequencyHz);
  const bool dial = place.any ? place.dialKnown : true;
  int best = 0;
  double bestDistance = INFINITY;
  for (size_t i = 0; i < view.spots.size(); ++i) {
    const Spot& spot = view.spots[i].spot;
    double distance = std::fabs(spotPositionHz(spot) - target) + (spot.dialKnown == dial ? 0 : 1e12);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// The bar's move for an arrow: a spot up or down the column, a column
// across (to the last spot when the next column is shorter).
int movedChoice(int chosen, int count, const std::string& token) {
  int next = chosen;
  if (token == "UP") next = chosen - 1;
  if (token == "DOWN") next = chosen + 1;
  if (token == "LEFT") next = chosen - kBandMapRows;
  if (token == "RIGHT") next = std::min(chosen + kBandMapRows, count - 1);
  return next < 0 || next >= count ? chosen : next;
}

bool isArrow(const std::string& token) {
  return token == "UP" || token == "DOWN" || token == "LEFT" || token == "RIGHT";
}

// The map in front of keyboard mode: the menu's rows saved as they were
// shown, drawn again every second while a screen waits for a key (the
// listening's own turn kept), and all of it put back as the map closes.
class OpenMap {
 public:
  explicit OpenMap(Station& station)
      : station_(station),
        saved_(station.console.saveBlock(0, kSavedTop, kPixelWidth - 1, kSavedBottom)),
        listening_(station.serviceWhileWaiting) {
    refreshWorkedCalls(station);
    view_ = viewOfSpots(station);
    view_.chosen = nearestSpot(station, view_);
    draw();
    station.serviceWhileWaiting = [this] { return serviceWhileWaiting(); };
  }
  ~OpenMap() {
    station_.serviceWhileWaiting = listening_;
    // Left as it stands when the program is on its way out.
    if (!blanked_ && std::uncaught_exceptions() == 0) station_.console.putBlock(0, kSavedTop, saved_, PutHow::COPY);
  }

  void draw() {
    drawBandMap(station_, view_);
    nextRedraw_ = station_.devices.monotonicMicros() + kRedrawMicros;
  }
  // Takes in the spots as they are now, the bar staying on its spot.
  void refresh() {
    const Spot* was = view_.spots.empty() ? nullptr : &view_.spots[static_cast<size_t>(view_.chosen)].spot;
    std::pair<std::string, double> chosen = was ? std::make_pair(was->call, spotPositionHz(*was)) : std::make_pair(std::string(), 0.0);
    view_ = viewOfSpots(station_);
    // The first spots to come into an empty map: the bar goes where it
    // would have opened.
    view_.chosen = was ? 0 : nearestSpot(station_, view_);
    for (size_t i = 0; was && i < view_.spots.size(); ++i) {
      const Spot& spot = view_.spots[i].spot;
      if (spot.call == chosen.first && std::fabs(spotPositionHz(spot) - chosen.second) <= SpotStore::kSameStationHz)
        view_.chosen = static_cast<int>(i);
    }
    draw();
  }
  void move(const std::string& arrow) {
    view_.chosen = movedChoice(view_.chosen, static_cast<int>(view_.spots.size()), arrow);
    draw();
  }
  const Spot* chosenSpot() const {
    return view_.spots.empty() ? nullptr : &view_.spots[static_cast<size_t>(view_.chosen)].spot;
  }
  void blanked() { blanked_ = true; }

 private:
  int64_t serviceWhileWaiting() {
    int64_t next = listening_ ? listening_() : station_.devices.monotonicMicros() + kRedrawMicros;
    if (station_.devices.monotonicMicros() >= nextRedraw_) refresh();
    return std::min(next, nextRedraw_);
  }

  Station& station_;
  BlockImage saved_;
  std::function<int64_t()> listening_;
  BandMapView view_;
  int64_t nextRedraw_ = 0;
  bool blanked_ = false;
};

// Hands a key to keyboard mode with the abort trap armed, as keyboard mode
// itself runs: F1 and Escape stop what it keys.
void keyForKeyboardMode(Station& station, const std::function<void(const std::string&)>& otherKey,
                        const std::string& token) {
  station.console.abortKeyTrap(true);
  otherKey(token);
  station.console.abortKeyTrap(false);
}

}  // namespace

BandMapEnd showBandMap(Station& station, const std::function<void(const std::string&)>& otherKey) {
  // The skimmer starts now if it waited for the map (before the map takes
  // the waiting screen's turn: the listening it starts has one too).
  if (station.wantSpots) station.wantSpots();
  OpenMap map(station);
  // The map reads F1 and Escape itself while it waits: Escape closes it.
  station.console.abortKeyTrap(false);
  for (;;) {
    const std::string token = getKeyTokenWithSpeedKeys(station);
    if (station.displayState == "OFF") {
      map.blanked();
      station.console.abortKeyTrap(true);
      return BandMapEnd::BLANKED;
    }
    BandMapEnd end = BandMapEnd::CLOSED;
    bool ends = false;
    if (token == "F10" || token == "\x1b") {
      ends = true;
    } else if (isArrow(token)) {
      map.move(token);
    } else if (token == "ENTER" && map.chosenSpot()) {
      workSpot(station, *map.chosenSpot());
      end = BandMapEnd::WORKED;
      ends = true;
    } else if (token == std::string(1, kGrabKey)) {
      ends = grabNextSpot(station);
      end = BandMapEnd::WORKED;
    } else if (token == "F1") {
      abortSending(station);  // nothing is being sent: the key and PTT are put up
    } else if (token != "ENTER") {
      keyForKeyboardMode(station, otherKey, token);
    }
    if (ends) {
      station.console.abortKeyTrap(true);
      return end;
    }
  }
}

void workSpot(Station& station, const Spot& spot) {
  takeWorkingCall(station, spot.call);
  BandMapPlace& place = station.bandMapPlace;
  place.any = true;
  place.dialKnown = spot.dialKnown;
  place.positionHz = spotPositionHz(spot);
  RadioReading radio = station.radio.reading();
  const int64_t dial = station.tuneRig ? zeroBeatDialHz(spot, radio, station.config.toneHz) : 0;
  if (dial > 0) {
    station.tuneRig(dial);
    // A rig that has not answered yet reads the new dial at its next look;
    // until then the station shows where it was sent.
    radio.frequencyHz = dial;
    radio.band = bandForFrequency(dial);
    station.radio.update(radio);
  }
  if (station.tuneReception) station.tuneReception(dial > 0 ? station.config.toneHz : spot.pitchHz);
}

bool grabNextSpot(Station& station) {
  BandMapView view = viewOfSpots(station);
  if (view.spots.empty()) return false;
  BandMapPlace& place = station.bandMapPlace;
  // Nothing worked from the map yet: up from the rig's dial.
  if (RadioReading radio = station.radio.reading(); !place.any && radio.fromRig && radio.frequencyHz > 0)
    place = BandMapPlace{true, true, static_cast<double>(radio.frequencyHz), 1};
  const Spot* next = nullptr;
  for (int turn = 0; turn < 2 && !next; ++turn) {
    for (size_t k = 0; k < view.spots.size() && !next; ++k) {
      const size_t i = place.direction > 0 ? k : view.spots.size() - 1 - k;
      const Spot& spot = view.spots[i].spot;
      const double position = spotPositionHz(spot);
      const bool beyond = !place.any || (place.direction > 0 ? position > place.positionHz + SpotStore::kSameStationHz
                                                             : position < place.positionHz - SpotStore::kSameStationHz);
      if (beyond) next = &spot;
    }
    if (!next) place.direction = -place.direction;  // past the band's edge: back the other way
  }
  if (!next) return false;
  workSpot(station, *next);
  return true;
}

}  // namespace tavrin
