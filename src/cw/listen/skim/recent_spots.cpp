/*
 * Admits a call unless it was spotted near the same frequency lately.
 */
#include "cw/listen/skim/recent_spots.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

bool RecentSpots::admit(const std::string& call, double hz, int64_t sample) {
  made_.erase(std::remove_if(made_.begin(), made_.end(), [&](const Made& m) { return sample - m.sample >= hold_; }),
              made_.end());
  for (const Made& m : made_)
    if (m.call == call && std::abs(m.hz - hz) <= nearHz_) return false;
  // A refused repeat does not renew the hold, which runs from the admission.
  made_.push_back({call, hz, sample});
  return true;
}

}  // namespace tavrin
