#pragma once
// The CW receiver: times marks and spaces on the receive line and shows the
// decoded characters until a key is pressed.

#include <cstdint>
#include <string>

namespace tavrin {

struct Station;

void receiveMorse(Station& station);
// The same reception, also appending to `transcript` every character and
// blank it writes after the prompt (the window itself scrolls and is cleared
// at the end): what the benchmark and the tests read.
void receiveMorseWithTranscript(Station& station, std::string& transcript);
// The character of one element string ("." and "-"): the tree decoder.
char decodeElements(const std::string& elementString);

// One polling pass of the receiver lasts this long: pass k of a reception
// reads the line k * 2.4 microseconds after its start (rounded to whole
// microseconds), so a count of passes measures time.
constexpr int64_t receivePassStartMicros(int64_t pass) { return (pass * 12 + 2) / 5; }

}  // namespace tavrin
