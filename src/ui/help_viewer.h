#pragma once
// The help viewer: an index in text mode and topics read from cwhelp.dat.

#include <string>
#include <vector>

#include "core/screen.h"

namespace tavrin {

struct Station;

Screen helpMenu(Station& station);
void showHelpTopic(Station& station, const std::string& title);
// The topic title a key token chooses on the index ("" for none).
std::string helpTopicOfToken(const std::string& token);
// Every title of the key-to-topic table, in table order.
std::vector<std::string> helpTopicTitles();

}  // namespace tavrin
