#pragma once
// The receive decoding chosen with TAVRIN_DECODE: "classic" (also when unset)
// or "adaptive".  Anything else is told in one line and gives classic.

#include <string>
#include <vector>

#include "core/station.h"

namespace tavrin {

ReceiveDecoding chooseReceiveDecoding(const std::string& setting, std::vector<std::string>& messages);

}  // namespace tavrin
