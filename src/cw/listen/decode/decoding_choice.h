#pragma once
// The receive decoding chosen with TAVRIN_DECODE: "classic", "adaptive" or
// "soft"; unset, the one for the source (soft from audio, classic from a
// keyed line).  Anything else is told in one line and gives the default.

#include <string>
#include <vector>

#include "core/station.h"

namespace tavrin {

ReceiveDecoding chooseReceiveDecoding(const std::string& setting, std::vector<std::string>& messages);

}  // namespace tavrin
