/*
 * Feeds station.radio from one of two sources: a single reading of the named band and frequency
 * when there is no rig, or the watch's reports as they come.
 */
#include "app/station_radio.h"

#include "core/radio_source.h"

namespace tavrin {

StationRadio::StationRadio(Station& station, std::shared_ptr<RigLink> rig, const std::string& band,
                           const std::string& frequency, std::vector<std::string>& messages)
    : station_(station) {
  station.namedRadio = nameRadio(band, frequency, messages);
  if (!rig) {
    station.radio.update(readingOfNamed(station.namedRadio));
    return;
  }
  if (!band.empty() || !frequency.empty())
    messages.push_back("TAVRIN_RIG is set: the band and frequency come from the rig, not from TAVRIN_BAND or TAVRIN_FREQ");
  station.rigInUse = true;
  watch_ = std::make_unique<RigWatch>(std::move(rig), [&station](const RigReport& report) {
    station.radio.update(readingOfRig(report));
  });
  station.tuneRig = [watch = watch_.get()](int64_t hertz) { watch->tune(hertz); };
}

void StationRadio::start() {
  if (watch_) watch_->start();
}

StationRadio::~StationRadio() {
  // tuneRig holds a bare pointer to the watch, so it is cleared before the watch is destroyed; the
  // station outlives this object.
  station_.tuneRig = nullptr;
  watch_.reset();
}

}  // namespace tavrin
