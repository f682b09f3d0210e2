#include "cw/listen/reception/held_line.h"

#include <algorithm>

namespace tavrin {

void HeldLine::keyEdge(const KeyEdge& edge) {
  lastEdgeMicros_ = edge.micros;
  if (edge.down) {
    // A key-down inside the hang, or soon after it, goes on with the same hold.
    if (!holds_.empty() && (holds_.back().end == kOpen || holds_.back().end + settleMicros_ >= edge.micros))
      holds_.back().end = kOpen;
    else holds_.push_back({edge.micros, kOpen});
    return;
  }
  if (!holds_.empty() && holds_.back().end == kOpen) holds_.back().end = edge.micros + hangMicros_;
}

void HeldLine::keyEdgesLost(int64_t untilMicros) {
  // From the last edge known (or from where the line was passed on up to)
  // to the oldest edge still there, the key may have been down at any time.
  int64_t from = lastEdgeMicros_ != LineChanges::kBeforeAnyChange ? lastEdgeMicros_ : doneUntil_;
  int64_t end = untilMicros + hangMicros_;
  if (!holds_.empty() && (holds_.back().end == kOpen || holds_.back().end + settleMicros_ >= from)) {
    if (holds_.back().end != kOpen) holds_.back().end = std::max(holds_.back().end, end);
  } else {
    holds_.push_back({from, end});
  }
  lastEdgeMicros_ = untilMicros;
}

void HeldLine::lineChanged(const LineChange& change) { pending_.push_back(change); }

void HeldLine::pass(int64_t micros, int reading, bool cutMark, std::vector<Change>& out) {
  if (passedAny_ && reading == passedReading_) return;
  out.push_back({LineChange{micros, reading}, cutMark});
  passedAny_ = true;
  passedReading_ = reading;
}

void HeldLine::advanceTo(int64_t knownMicros, std::vector<Change>& out) {
  for (;;) {
    // Holds already over before what has been passed on play no part.
    while (!held_ && !holds_.empty() && holds_.front().end <= doneUntil_) holds_.pop_front();
    int64_t lineNext = !pending_.empty() && pending_.front().micros <= knownMicros ? pending_.front().micros
                                                                                    : kOpen;
    int64_t holdNext = kOpen;
    if (!holds_.empty()) {
      // A hold whose start is learnt late begins where the line was passed on
      // up to; a hold ends once the settle time after its end has been seen
      // without a key-down.
      const Hold& hold = holds_.front();
      if (!held_) {
        int64_t at = std::max(hold.start, doneUntil_);
        if (at <= knownMicros) holdNext = at;
      } else if (hold.end != kOpen && hold.end <= knownMicros - settleMicros_) {
        holdNext = hold.end;
      }
    }
    // While held, the line waits for the hold's end to be settled.
    if (held_ && holdNext == kOpen) {
      const int64_t end = holds_.empty() ? kOpen : holds_.front().end;
      if (end != kOpen && lineNext >= end) lineNext = kOpen;
    }
    if (lineNext == kOpen && holdNext == kOpen) break;
    if (holdNext <= lineNext) {
      if (!held_) {
        held_ = true;
        const bool inMark = passedAny_ && passedReading_ != idleReading_;
        // The opening is passed on whatever it reads: reception starts there.
        if (passedAny_) pass(holdNext, idleReading_, inMark, out);
      } else {
        held_ = false;
        holds_.pop_front();
        // The next hold may begin right away (a lost span, a late edge).
        if (rawKnown_) pass(holdNext, rawReading_, false, out);
      }
      doneUntil_ = std::max(doneUntil_, holdNext);
      continue;
    }
    LineChange change = pending_.front();
    pending_.pop_front();
    rawReading_ = change.reading;
    rawKnown_ = true;
    if (!held_ || !passedAny_) pass(change.micros, change.reading, false, out);
    doneUntil_ = std::max(doneUntil_, change.micros);
  }
  // Held, the line passed on is idle up to the hold's end at least.
  int64_t complete = knownMicros;
  if (held_ && !holds_.empty() && holds_.front().end != kOpen) complete = std::min(knownMicros, holds_.front().end - 1);
  doneUntil_ = std::max(doneUntil_, complete);
}

}  // namespace tavrin
