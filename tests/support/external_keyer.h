#pragma once
// ebook2cw, an independent CW generator: the tests and the audio benchmark
// check reception against sound it keyed (its sine restarts at every
// element, and it writes MP3 or Ogg Vorbis at the rate asked for).

#include <string>

namespace tavrin::testing {

// Whether ebook2cw can be run here; false with the reason.
bool externalKeyerPresent(std::string& reason);

struct ExternalKeying {
  std::string text;
  float wpm = 25;
  double pitchHz = 600;
  int sampleRate = 11025;
  bool ogg = false;            // Ogg Vorbis instead of MP3
  int mp3Kbps = 0;             // 0: the keyer's own choice
  double edgeSeconds = 0.005;  // rise and fall
};

// Keys the text into a new file in `folder` (which also takes the keyer's
// settings, as its HOME); the file's path, or empty with the reason.
std::string keyWithExternalKeyer(const ExternalKeying& keying, const std::string& folder, std::string& reason);

}  // namespace tavrin::testing
