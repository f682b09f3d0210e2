#pragma once
// What listening costs and how far it runs behind: the line's lag behind the
// audio, the detector's share of a core at 8 and 48 kHz, and the soft
// reading's own share, each on the bench's own keying.

#include <string>

namespace tavrin::bench {

struct LagFigures {
  double meanMs = 0;
  double maxMs = 0;
};

// How long after each mark ends in the audio (at `wpm`, +10 dB) the
// detector's line falls.
LagFigures measureLag(const std::string& text, float wpm);
// The detector alone over a stream at this rate: its share of one core.
double detectorCpuPercent(const std::string& text, double rate);
// The soft reading alone on a file at this speed and SNR: its share of one
// core (-1 when it wrote nothing).
double softDecoderCpuPercent(const std::string& text, float wpm, double snr);

// Prints the lag and the costs; the detector's share at 48 kHz returned.
double printCosts(const std::string& lagText);

}  // namespace tavrin::bench
