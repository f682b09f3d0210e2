// The same call near the same frequency is spotted again only after the
// hold; another call, or the same one well away, at once.

#include <gtest/gtest.h>

#include "cw/listen/skim/recent_spots.h"

namespace tavrin {
namespace {

TEST(RecentSpotsTest, TheSameCallNearTheSameFrequencyWaitsForTheHold) {
  struct Step {
    const char* call;
    double hz;
    int64_t sample;
    bool admitted;
  };
  // A hold of 600 samples, "near" 150 Hz.
  const Step steps[] = {
      {"K2XYZ", 1000, 0, true},      // first
      {"K2XYZ", 1100, 100, false},   // near, within the hold
      {"K2XYZ", 1300, 200, true},    // 300 Hz away: another spot
      {"G4ABC", 1000, 300, true},    // another call at the same place
      {"K2XYZ", 990, 599, false},    // still within the hold of the first
      {"K2XYZ", 1000, 600, true},    // the hold is over
  };
  RecentSpots recent(600, 150);
  for (const Step& s : steps) EXPECT_EQ(recent.admit(s.call, s.hz, s.sample), s.admitted) << s.call << " " << s.sample;
}

}  // namespace
}  // namespace tavrin
