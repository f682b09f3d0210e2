#pragma once
// Soft evidence about the receive line, for a decoder that weighs whole
// elements and characters instead of reading hard levels: every few
// milliseconds, how much likelier a mark than a space the audio makes it.

#include <cstdint>
#include <vector>

namespace tavrin {

// The log of the ratio of the mark's likelihood to the space's over the
// piece of audio that ends at `micros` (0: no evidence either way).
struct TimedEvidence {
  int64_t micros;
  float logRatio;
};

class MarkEvidenceSource {
 public:
  virtual ~MarkEvidenceSource() = default;
  // Appends the pieces after the one numbered `next` (0 for the first ever)
  // that end by `untilMicros`, oldest first, and moves `next` past them.
  // Pieces too old to be kept are skipped.
  virtual void evidenceUntil(int64_t untilMicros, uint64_t& next, std::vector<TimedEvidence>& out) = 0;
  // The length of one piece.
  virtual int64_t evidenceStepMicros() const = 0;

  // Pieces already handed out may be issued again, read through a filter
  // matched to the sender's speed once it was found far from the first
  // guess: how many times that has happened, and the number of the oldest
  // piece the last time changed.
  struct Revision {
    uint64_t count = 0;
    uint64_t oldestPiece = 0;
  };
  virtual Revision revision() const { return {}; }
  // The speed the evidence's filter is matched to now (0: none).
  virtual float matchedWpm() const { return 0; }
};

}  // namespace tavrin
