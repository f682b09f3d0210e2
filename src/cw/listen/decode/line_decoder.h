#pragma once
// A decoding stage of the receiver: the receive line's changes in, text out.
// The reception around it (prompt, keys, window, waits) feeds it the line's
// changes in time order and tells it how far the line is known; the decoder
// writes each character and word blank through its sink as it decides them,
// and says when it next has a decision to make if the line stays as it is,
// so that the reception can sleep until then.

#include <cstdint>
#include <functional>

#include "platform/lines/receive_line.h"

namespace tavrin {

class LineDecoder {
 public:
  // Receives each decoded character, and ' ' at a word space.
  using Sink = std::function<void(char)>;
  static constexpr int64_t kNoDecisionDue = INT64_MAX;

  virtual ~LineDecoder() = default;
  // The line reads change.reading from change.micros on.  The first change
  // is the line's opening: reception starts at that moment.
  virtual void lineChanged(const LineChange& change) = 0;
  // All the line did up to and including `micros` has been told: make the
  // decisions that fall due by then.
  virtual void advanceTo(int64_t micros) = 0;
  // When the next character or blank would be decided if the line kept its
  // present reading; kNoDecisionDue when none would.
  virtual int64_t nextDecisionMicros() const = 0;
  // Whether the decisions rest on the line's changes being looked at as
  // they come: a live line is then looked at every few milliseconds.  A
  // decoder that reads more than the line (the tone detector's evidence)
  // says by nextDecisionMicros alone when it next has to be woken.
  virtual bool watchesLine() const { return true; }
  // The sender's speed as the decoder has read it, for row 20; 0 when it
  // tells none (the line's own marks and spaces tell it then).
  virtual float senderWpm() const { return 0; }
};

}  // namespace tavrin
