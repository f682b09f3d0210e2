#pragma once
// What the air and other senders do to a signal, for the audio benchmark:
// keyed audio from an independent generator (ebook2cw), slow and Rayleigh
// fading, a neighbour's signal, a hand-sender's uneven timing and white
// noise to a known SNR.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ports/simulated_port.h"
#include "support/band_audio.h"
#include "support/external_keyer.h"

namespace tavrin::bench {

// `text` keyed by ebook2cw (a sine restarted at each element, 5 ms edges) as
// an MP3 at `sampleRate`, in `folder`, read back through the program's sound
// file reader.  False with the reason.
bool keyWithExternalKeyer(const std::string& text, float wpm, double pitchHz, int sampleRate,
                          const std::string& folder, std::vector<float>& samples, std::string& reason);

// The mean power of the key-down stretches of a clean keyed signal.
double keyDownPower(const std::vector<float>& samples, double sampleRate);

// Slow and Rayleigh fading, as the tests fade their files.
using testing::fadeSinusoidally;
using testing::fadeRayleigh;

// Adds `other` times `gain` into `into` from sample `offset` on (growing it).
void mixIn(std::vector<float>& into, const std::vector<float>& other, size_t offset, double gain);

// Where the last mark of a clean keyed signal ends (a sample index).
size_t lastMarkEnd(const std::vector<float>& samples);
// Cuts a signal off at sample `end`, faded out over 5 ms.
void endAfterLastMark(std::vector<float>& samples, size_t end, double sampleRate);

// White noise for `snrDb` against a key-down power `tonePower`, the noise
// counted in 2500 Hz.
void addNoise(std::vector<float>& samples, double sampleRate, double tonePower, double snrDb, uint32_t seed);

// A hand-sender's fist: every mark and gap between the first and last mark
// lengthened or shortened by `fraction` of itself (standard deviation).
std::vector<LineSegment> unevenTiming(std::vector<LineSegment> stream, double fraction, uint32_t seed);

}  // namespace tavrin::bench
