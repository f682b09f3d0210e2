#pragma once
// The station's radio reading for a whole run: the rig's watch on a thread
// of its own, feeding station.radio, or what the operator named.

#include <memory>
#include <string>
#include <vector>

#include "core/station.h"
#include "platform/rig/rig_watch.h"

namespace tavrin {

class StationRadio {
 public:
  // `rig` may be null (no TAVRIN_RIG); `band` and `frequency` are
  // TAVRIN_BAND and TAVRIN_FREQ.  What cannot be used goes into `messages`.
  StationRadio(Station& station, std::shared_ptr<RigLink> rig, const std::string& band,
               const std::string& frequency, std::vector<std::string>& messages);
  // The watch starts its thread: the rig is opened there, never before the first screen.
  void start();
  // Stops the watch; the thread ends within one look at the rig.
  ~StationRadio();

 private:
  Station& station_;
  std::unique_ptr<RigWatch> watch_;
};

}  // namespace tavrin
