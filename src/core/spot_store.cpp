/*
 * Keeps two parallel vectors under one lock: the spots, sorted by position, and the number of the
 * hearing that made each. Adding replaces an earlier spot of the same station; reading drops the
 * expired ones, then returns copies with age and newest filled in. An insertion or erasure must
 * touch both vectors at the same index.
 */
#include "core/spot_store.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

double spotPositionHz(const Spot& spot) { return spot.dialKnown ? spot.frequencyKhz * 1000.0 : spot.pitchHz; }

namespace {

bool sameStation(const Spot& a, const Spot& b) {
  return a.call == b.call && a.dialKnown == b.dialKnown &&
         std::fabs(spotPositionHz(a) - spotPositionHz(b)) <= SpotStore::kSameStationHz;
}

SpotAge ageAfter(int64_t micros) {
  if (micros < SpotStore::kFreshMicros) return SpotAge::FRESH;
  if (micros < SpotStore::kRecentMicros) return SpotAge::RECENT;
  return SpotAge::OLD;
}

}  // namespace

void SpotStore::add(const Spot& spot, int64_t nowMicros) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < spots_.size(); ++i) {
    if (!sameStation(spots_[i].spot, spot)) continue;
    spots_.erase(spots_.begin() + static_cast<long>(i));
    order_.erase(order_.begin() + static_cast<long>(i));
    break;
  }
  auto at = std::upper_bound(spots_.begin(), spots_.end(), spotPositionHz(spot), [](double position, const MappedSpot& s) {
    return position < spotPositionHz(s.spot);
  });
  // Taken before the insertion, which may invalidate the iterator; order_ needs the same index.
  const long place = at - spots_.begin();
  spots_.insert(at, MappedSpot{spot, nowMicros, SpotAge::FRESH, false});
  order_.insert(order_.begin() + place, ++hearings_);
}

std::vector<MappedSpot> SpotStore::spotsAt(int64_t nowMicros) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Backwards, so an erasure moves only entries already looked at.
  for (size_t i = spots_.size(); i-- > 0;) {
    if (nowMicros - spots_[i].heardMicros < lifetime_) continue;
    spots_.erase(spots_.begin() + static_cast<long>(i));
    order_.erase(order_.begin() + static_cast<long>(i));
  }
  std::vector<MappedSpot> alive = spots_;
  // Hearing numbers are unique, so one spot is newest even when two share a time.
  const auto latest = std::max_element(order_.begin(), order_.end());
  for (size_t i = 0; i < alive.size(); ++i) {
    alive[i].age = ageAfter(nowMicros - alive[i].heardMicros);
    alive[i].newest = order_.begin() + static_cast<long>(i) == latest;
  }
  return alive;
}

}  // namespace tavrin
