#pragma once
// The spots the band map shows: by frequency, the same call heard again near
// the same frequency kept as one spot (the latest hearing), each aged from
// when it was last heard and gone after the spots' lifetime
// (TAVRIN_SPOT_AGE).  The listening adds spots on its thread while the
// screen reads them on its own: every operation takes the store's lock for
// a moment only.

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/spot.h"

namespace tavrin {

// How long ago a spot was last heard, as the band map shades it.
enum class SpotAge { FRESH, RECENT, OLD };

struct MappedSpot {
  Spot spot;
  int64_t heardMicros = 0;  // the monotonic clock when last heard
  SpotAge age = SpotAge::FRESH;
  bool newest = false;      // the spot heard last of all
};

class SpotStore {
 public:
  // The same call this close is the same station (the spots' frequencies
  // differ by a few tens of hertz between hearings).
  static constexpr double kSameStationHz = 100;
  static constexpr int64_t kFreshMicros = 60LL * 1000000;
  static constexpr int64_t kRecentMicros = 5LL * 60 * 1000000;
  static constexpr int64_t kDefaultLifetimeMicros = 15LL * 60 * 1000000;

  explicit SpotStore(int64_t lifetimeMicros = kDefaultLifetimeMicros) : lifetime_(lifetimeMicros) {}

  void add(const Spot& spot, int64_t nowMicros);
  // The spots alive at `nowMicros`, lowest first; those past their lifetime are forgotten.
  std::vector<MappedSpot> spotsAt(int64_t nowMicros);
  int64_t lifetimeMicros() const { return lifetime_; }
  void setLifetimeMicros(int64_t micros) {
    std::lock_guard<std::mutex> lock(mutex_);
    lifetime_ = micros;
  }

 private:
  mutable std::mutex mutex_;
  int64_t lifetime_;
  std::vector<MappedSpot> spots_;  // lowest first
  uint64_t hearings_ = 0;
  std::vector<uint64_t> order_;    // parallel to spots_: the hearing that made each
};

// Where a spot sits on the band: its frequency in hertz when the dial is
// known, else its pitch (the two are never the same station).
double spotPositionHz(const Spot& spot);

}  // namespace tavrin
