#include "ui/working_call.h"

#include "core/station.h"

namespace tavrin {

void takeWorkingCall(Station& station, const std::string& call) {
  if (call.empty()) {
    // No call: nothing to check and no contact time to take.
    station.workingCall = "QRZ ";
    return;
  }
  station.dupeCheckCall = call;
  station.workingCall = call + " ";
  station.dupeCheckPending = true;
  station.qsoTime = station.devices.timeText().substr(0, 5);
  std::string date = station.devices.dateText();  // MM-DD-YYYY
  station.qsoDate = date.substr(0, 6) + date.substr(date.size() >= 2 ? date.size() - 2 : 0);
}

}  // namespace tavrin
