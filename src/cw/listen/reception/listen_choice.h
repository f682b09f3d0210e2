#pragma once
// The listening chosen with TAVRIN_LISTEN ("always": decode the audio
// receive line all the time in keyboard mode; unset or empty: only on F9)
// and TAVRIN_LISTEN_HANG (milliseconds the decoder stays held after each
// key-up; unset: two dots plus the audio's latency).  A value that cannot be
// used is told in one line and the plain choice taken.

#include <string>
#include <vector>

#include "core/station.h"

namespace tavrin {

// Longest hang accepted: a hang longer than a few seconds would hide the
// other station's answer.
constexpr long kLongestListenHangMillis = 10000;

ListenSettings chooseListening(const std::string& listen, const std::string& hang, bool audioLine,
                               std::vector<std::string>& messages);

}  // namespace tavrin
