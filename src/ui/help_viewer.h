#pragma once
// The help viewer: an index in text mode and topics read from cwhelp.dat.

#include <string>

#include "core/screen_flow.h"

namespace tavrin {

struct Station;

Screen helpMenu(Station& station);
void showHelpTopic(Station& station, const std::string& title);

}  // namespace tavrin
