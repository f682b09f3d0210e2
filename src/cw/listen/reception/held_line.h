#pragma once
// The receive line with the station's own keying held out.  While the
// program keys (or holds PTT on), and for a hang time after each key-up, the
// audio holds the station's own signal (the sidetone, the rig's monitor) or
// the transmitter's silence; the decoder is to see the line idle then.  When the hold ends the line is passed on as it
// is from that moment, in the middle of the other station's character if
// need be.
//
// A pause in the keying is only a pause of the sending, not its end, when
// the key goes down again soon (a word space): what the line did in so short
// a pause is a fragment of the other station, and is held out with the rest.
// So the line after a hold is passed on once the pause has lasted the settle
// time without a key-down (with its own times: nothing of it is lost, it only
// reaches the decoder that much later).
//
// Pure: the line's changes and the key's edges come in with their times;
// the line as the decoder is to see it goes out, up to the moment both are
// known.

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/lines/receive_line.h"
#include "platform/ports/key_edge_log.h"

namespace tavrin {

class HeldLine {
 public:
  // What the line passed on holds: a change, and whether a hold starting
  // at that moment cut a mark short (the character it belonged to is lost).
  struct Change {
    LineChange change;
    bool cutMark = false;
    bool operator==(const Change&) const = default;
  };

  // `idleReading` is what the line reads while held.
  explicit HeldLine(int idleReading) : idleReading_(idleReading) {}

  // How long the hold lasts after each key-up, from the next key-up on.
  void setHangMicros(int64_t micros) { hangMicros_ = micros < 0 ? 0 : micros; }
  int64_t hangMicros() const { return hangMicros_; }
  // How long the key must stay up after a hang before the sending counts as over.
  void setSettleMicros(int64_t micros) { settleMicros_ = micros < 0 ? 0 : micros; }

  // The key's edges, oldest first.
  void keyEdge(const KeyEdge& edge);
  // Edges up to `untilMicros` were lost: held from the last edge known on.
  void keyEdgesLost(int64_t untilMicros);
  // The line's own changes, oldest first (the first is its opening).
  void lineChanged(const LineChange& change);
  // Both the line and the key are known up to `knownMicros`: appends what
  // the line passed on does up to passedUntil().
  void advanceTo(int64_t knownMicros, std::vector<Change>& out);
  // Up to when the line passed on is complete (what a decoder may be advanced to).
  int64_t passedUntil() const { return doneUntil_; }

 private:
  struct Hold {
    int64_t start;
    int64_t end;  // kOpen while the key is down
  };
  static constexpr int64_t kOpen = INT64_MAX;

  void pass(int64_t micros, int reading, bool cutMark, std::vector<Change>& out);

  int idleReading_;
  int64_t hangMicros_ = 0;
  int64_t settleMicros_ = 0;
  std::deque<LineChange> pending_;  // the line's changes not yet passed on
  std::deque<Hold> holds_;          // the current hold first, then those to come
  int64_t doneUntil_ = LineChanges::kBeforeAnyChange;
  int64_t lastEdgeMicros_ = LineChanges::kBeforeAnyChange;
  int rawReading_ = 0;
  bool rawKnown_ = false;
  bool held_ = false;
  bool passedAny_ = false;
  int passedReading_ = 0;
};

}  // namespace tavrin
