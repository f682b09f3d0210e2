#pragma once
// The CW receiver: times marks and spaces on the receive line and shows the
// decoded characters until a key is pressed.  The reception (prompt, keys,
// window, waits) is kept apart from the decoder that turns the line's
// changes into text (line_decoder.h).

#include <cstdint>
#include <memory>
#include <string>

#include "cw/listen/decode/line_decoder.h"

namespace tavrin {

struct Station;
struct StationConfig;

void receiveMorse(Station& station);
// The same reception, also appending to `transcript` every character and
// blank it writes after the prompt (the window itself scrolls and is cleared
// at the end): what the benchmark and the tests read.
void receiveMorseWithTranscript(Station& station, std::string& transcript);

// The decoder a reception uses, writing through `sink`.  `lineOnly`: the
// decoder reads the changes it is told and nothing else (the soft reader then
// takes them as sure evidence instead of the detector's), for a reception
// that holds parts of the line back.
std::unique_ptr<LineDecoder> makeLineDecoder(Station& station, LineDecoder::Sink sink, bool lineOnly = false);

// The unit at the configured speed, in the order and the precision the
// counts are defined by: about loopsPerSecond / (2 x speedWpm) passes.
float initialReceiveUnit(const StationConfig& config);

}  // namespace tavrin
