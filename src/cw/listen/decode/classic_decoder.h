#pragma once
// The classic decoder: the receiver's pass counts computed from the times of
// the line's changes.  Pass k of a reception reads the line at
// receivePassStartMicros(k) after its start, so the reading of every pass is
// known from the changes, and a run of passes at one reading is counted in
// one step: a mark's count, a space's count, the half-unit pause (cut short
// by a reading of 0) and the two- and four-unit decisions come out exactly
// as reading the line pass by pass would give them.

#include <cstdint>
#include <string>

#include "cw/listen/decode/line_decoder.h"

namespace tavrin {

class ClassicDecoder : public LineDecoder {
 public:
  ClassicDecoder(float initialUnit, int idleLevel, int markLevel, Sink sink);

  void lineChanged(const LineChange& change) override;
  void advanceTo(int64_t micros) override;
  int64_t nextDecisionMicros() const override;

  float rxUnit() const { return counts_.rxUnit; }

  enum class State {
    IDLE,                   // waiting for a character
    PAUSE,                  // half a unit of passes before a mark or a space is counted
    MARK,                   // counting a mark
    MARK_END,               // classifying it (no reading)
    SPACE_IN_CHARACTER,     // counting the space after an element
    SPACE_AFTER_CHARACTER,  // the character is written; waiting for a word space
  };

 private:
  // Everything the passes decide, as plain values so that a copy can run
  // ahead to find the next decision.
  struct Counts {
    int idleLevel = 0;
    int markLevel = 1;
    int reading = 0;
    State state = State::IDLE;
    State afterPause = State::MARK;
    float rxUnit = 0;
    float rxCount = 0;
    float pauseLeft = 0;   // passes the pause may still make
    int64_t pass = 0;      // the next pass to read
    std::string elementString;

    // Reads passes up to (not including) endPass at the present reading.
    // With stopAtOutput it returns after the first character or blank.
    void run(int64_t endPass, std::string& out, bool stopAtOutput);
    void classifyMark();
    void beginPause(State then);
    void countPasses(int64_t n);
    int64_t passesToExceed(float threshold) const;
  };

  int64_t passTime(int64_t pass) const;
  // The first pass that reads the line at or after `micros`.
  int64_t firstPassFrom(int64_t micros) const;
  void runTo(int64_t endPass);

  Counts counts_;
  Sink sink_;
  bool started_ = false;
  int64_t startMicros_ = 0;
};

}  // namespace tavrin
