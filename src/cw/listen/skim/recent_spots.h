#pragma once
// The spots made lately, so that the same call near the same frequency is
// spotted again only after a while (a station calling CQ for an hour is
// one spot every ten minutes, not one per CQ).  Times are sample counts.

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin {

class RecentSpots {
 public:
  RecentSpots(int64_t holdSamples, double nearHz) : hold_(holdSamples), nearHz_(nearHz) {}
  // True (and remembered) when `call` at `hz` has not been spotted within
  // the hold near there; false when it has.
  bool admit(const std::string& call, double hz, int64_t sample);

 private:
  struct Made {
    std::string call;
    double hz;
    int64_t sample;
  };
  int64_t hold_;
  double nearHz_;
  std::vector<Made> made_;
};

}  // namespace tavrin
