#pragma once
// The CW receiver: times marks and spaces on the receive line and shows the
// decoded characters until a key is pressed.

#include <string>

namespace tavrin {

struct Station;

void receiveMorse(Station& station);
// The character of one element string ("." and "-"): the tree decoder.
char decodeElements(const std::string& elementString);

}  // namespace tavrin
