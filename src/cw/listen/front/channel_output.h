#pragma once
// What a tone channel hands on, stamped with sample counts of its input: the
// hard line's changes, the soft evidence about a mark, and the figures an
// operator wants to see.

#include <cstdint>

namespace tavrin {

// A change of the line: its new level (1 = mark) and the sample at which the
// detector decided it (counted from the first sample fed).
struct LevelChange {
  int level;
  int64_t sample;
  bool operator==(const LevelChange&) const = default;
};

// How much likelier a mark than a space the audio up to `sample` makes it:
// the log of the ratio of the two likelihoods (0: no evidence either way).
struct MarkEvidence {
  int64_t sample;
  float logRatio;
};

struct ToneFigures {
  bool locked = false;   // a tone has been found; the others are meaningful then
  float pitchHz = 0;
  float snrDb = 0;       // mark power over noise power in 2500 Hz
  float levelDb = 0;     // the envelope's recent peak over the noise floor
  float wpm = 0;         // the speed the filter is matched to
  bool atOperatorPitch = false;  // the tone is the one near the sidetone pitch
};

}  // namespace tavrin
