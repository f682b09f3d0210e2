#pragma once
// Keyed timing streams for the receive line: Morse text keyed at a speed and
// weight with optional timing jitter and a speed change half way, as the
// simulated port plays them (and as TAVRIN_RX files hold them).  Used by the
// receiver's tests and benchmark, and to make replay files by hand.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/ports/simulated_port.h"

namespace tavrin {

struct KeyedStreamOptions {
  std::string text;      // letters, digits, blanks and the punctuation of the Morse table
  float startWpm = 20;
  float endWpm = 20;     // the speed from the first word past the middle of the text on
  float weight = 1;      // a mark is lengthened by (weight - 1) units, its gap shortened as much
  double jitter = 0;     // standard deviation of each mark and gap, in units
  // Farnsworth spacing: characters at the speed above, letter and word gaps
  // stretched so that the text goes at this overall speed (0: no stretching).
  float overallWpm = 0;
  // A hand-sent fist: each character's dash, each letter gap and each word gap
  // drawn evenly from these ranges of units (equal ends: fixed lengths).
  double dashUnitsMin = 3, dashUnitsMax = 3;
  double letterGapMin = 3, letterGapMax = 3;
  double wordGapMin = 7, wordGapMax = 7;
  uint32_t seed = 1;
  double leadInSeconds = 0.5;  // silence before the first mark
  double tailUnits = 12;       // silence after the last mark
};

// Standard spacing: one unit between elements, three between characters,
// seven between words (each less by weight - 1 after a weighted mark), unless
// the Farnsworth or hand-sent options say otherwise.
std::vector<LineSegment> generateKeyedStream(const KeyedStreamOptions& options);

// The lines of a TAVRIN_RX file ("<level> <milliseconds>") for a stream.
std::string receiveFileText(const std::vector<LineSegment>& segments);

// About `length` characters of contact words and callsigns, the same for the same seed.
std::string qsoText(uint32_t seed, size_t length);

// Edit distance between two texts (insertions, deletions and substitutions).
size_t editDistance(const std::string& a, const std::string& b);

}  // namespace tavrin
