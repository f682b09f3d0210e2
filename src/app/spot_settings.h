#pragma once
// The settings of the spots: TAVRIN_SPOTS (serve them to other programs on
// a port, PORT or HOST:PORT, the loopback interface unless a host is
// named), TAVRIN_SPOT_AGE (minutes a spot stays in the band map and is
// sent to a client that logs in late; 15 unless set) and TAVRIN_SKIM (the
// skimmer listening to the whole passband of the receive audio: "on" from
// the start, "off" never; unset, it starts with TAVRIN_SPOTS, else when the
// band map is first opened).  A value that cannot be used is told in one
// line and the plain choice taken.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/spot_address.h"

namespace tavrin {

enum class SkimChoice { WHEN_WANTED, ON, OFF };

struct SpotSettings {
  bool serve = false;
  SpotAddress address;
  int64_t lifetimeMicros = 15LL * 60 * 1000000;
  SkimChoice skim = SkimChoice::WHEN_WANTED;
};

constexpr int kLongestSpotAgeMinutes = 24 * 60;

SpotSettings chooseSpotSettings(const std::string& spots, const std::string& age, const std::string& skim,
                                std::vector<std::string>& messages);

}  // namespace tavrin
