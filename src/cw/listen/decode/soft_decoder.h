#pragma once
// The soft-decision decoder: text from the tone detector's soft evidence
// (mark_evidence.h) rather than from a line of hard levels.  A search over
// the key's states, each a whole element or gap with a duration model (a
// dot, a dash, the gap inside a letter, between letters, between words, and
// the idle line), finds the sequence of elements and gaps that best explains
// the evidence: every hypothesis of where each element starts and ends and
// what it is is weighed at once, the evidence of all its pieces summed
// against how likely its length is at the sender's speed.  The search also
// knows where in the tree of letters each element leaves the letter so far,
// so that only element strings that are characters end a letter (others pay
// dearly).  What the best sequence says about the moments a little behind the
// newest evidence (its last segment taken as still going on) is decided,
// written out, and stands: the search goes on from it.  The durations follow
// what was decided, each kind's mean and spread on its own, so the model
// follows the sender's speed, weight (marks longer or shorter than the gaps)
// and how evenly they send; where the periods of the marks clearly heard
// tell a speed far from the model's, mark after mark, the model takes that
// speed, so that a first guess far off (the station's own speed) is never
// kept.  Until the speed is settled the letters are held back, and where
// the detector issues its evidence again, read through a filter matched to
// the sender at last (soft_reread.cpp), they are read again from it.  A
// line without soft evidence (a keyed port) is read the same way, its
// levels taken as sure evidence.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cw/listen/decode/line_decoder.h"
#include "cw/listen/front/mark_evidence.h"
#include "cw/listen/front/speed_estimate.h"

namespace tavrin {

class SoftDecoder : public LineDecoder {
 public:
  // `evidence` may be null: the line's own changes are the evidence then.
  SoftDecoder(MarkEvidenceSource* evidence, float startWpm, int idleLevel, int markLevel, Sink sink);

  void lineChanged(const LineChange& change) override;
  void advanceTo(int64_t micros) override;
  int64_t nextDecisionMicros() const override;
  // Read from the detector's evidence, it says itself when to be woken.
  bool watchesLine() const override { return source_ == nullptr; }

  // The sender's speed as decided so far (from the periods between the
  // decided marks' starts, which weighting does not change); 0 before the
  // first letters.
  float senderWpm() const override;

  enum Kind { DOT, DASH, ELEMENT_GAP, LETTER_GAP, WORD_GAP, IDLE, KINDS };

  // A gap after a mark that has lasted this many units (more than a gap
  // inside a letter mostly does) ends the letter without waiting for the
  // next mark.
  static constexpr double kLetterWaitUnits = 2.2;

 private:
  struct Step {
    int16_t length = 0;  // frames of the segment that ends here
    int16_t before = -1;  // the state of the segment before it
  };
  struct Segment {
    Kind kind;
    int state;
    int64_t start, end;  // frames
  };
  struct States;
  static const States& states();
  // Each kind's lengths, from the shortest to the longest, with their scores.
  struct Durations {
    int shortest = 1, longest = 1;
    std::vector<double> score;
    double peak = 0;  // the best of them
  };

  void step(float logRatio, int64_t micros);
  void runFrame(double evidence);
  void scoreFrame(int64_t t, bool open = false);
  void pin(int64_t until, int state);
  void remodel();
  void startLetters(int64_t t);
  void rescale(double ratio);
  void decide();
  void commit(const Segment& segment);
  void writeLetter();
  void writeBlank();
  void writeHeard(char character);
  bool clearlyDecided(const Segment& segment);
  void learn(Kind kind, int64_t length);
  void followPeriods();
  double trialScore(double ratio, int64_t from) const;
  double durationScore(int kind, int length) const;
  double spread(int kind) const;  // frames
  int shortest(int kind) const;
  int longest(int kind) const;
  double unit() const { return (mean_[DOT] + mean_[ELEMENT_GAP]) / 2; }
  int64_t decisionLagFrames() const;
  int64_t letterWaitFrames() const;
  int64_t blankWaitFrames() const;

  MarkEvidenceSource* source_;
  int idleLevel_, markLevel_;
  Sink sink_;
  uint64_t nextPiece_ = 0;
  std::vector<TimedEvidence> pieces_;
  int64_t frameMicros_;
  int64_t lastMicros_ = INT64_MIN;   // the end of the newest frame
  int64_t advancedTo_ = INT64_MIN;
  int lineLevel_ = 0;                // for a line without evidence
  bool opened_ = false;

  // Per frame, in rings: the summed evidence, and per state the best score of
  // a sequence whose last segment ends at the frame, with how it got there.
  static constexpr int kRing = 2048;
  // A frame's place in the rings (frames count up from 0).
  static size_t slot(int64_t frame) { return static_cast<size_t>(static_cast<uint64_t>(frame) % kRing); }
  int stateCount_;
  int64_t frames_ = 0;
  std::vector<double> summed_;  // summed_[t % kRing]: evidence of frames before t
  std::vector<double> score_;   // score_[(t % kRing) * stateCount_ + state]
  std::vector<Step> steps_;
  std::vector<double> letterEnd_;   // per frame: the best score of a letter ending there
  std::vector<int> letterEndState_;  // and its last mark's state
  std::vector<double> letterStart_;  // per frame: the best score of a way into a letter's first element
  std::vector<int> letterStartState_;
  std::vector<int64_t> lastAlive_;   // per state: the last frame it was within reach of the best
  std::array<Durations, KINDS> durations_;
  std::vector<double> openScore_;  // per state: the best sequence whose last segment goes on at the newest frame
  std::vector<Step> openSteps_;

  // Durations in frames: the mean of each kind, followed.
  std::array<double, KINDS> mean_{};
  std::array<double, KINDS> variance_{};  // of the decided lengths about the mean, frames squared
  int64_t hardMarkStart_ = -1;
  int64_t hardSpaceStart_ = -1;
  int64_t lastLineChange_ = INT64_MIN / 2;
  std::vector<double> firstLengths_;  // the line's first marks and spaces, for the first speed
  size_t firstMarks_ = 0;
  bool lastMarkClear_ = false;
  MarkPeriods periods_;  // of the decided marks, in frames
  MarkPeriods clearPeriods_;  // of the marks the evidence clearly bears out, in frames
  int offPeriods_ = 0;        // such marks in a row whose periods tell a unit far off the model's
  int trialsRefused_ = 0;     // trials of such a unit in a row that explained the evidence worse

  // What has been decided and written.
  int64_t decidedUntil_ = 0;  // frames
  int64_t dueFrame_ = 0;      // the frame of the next decision, if the evidence goes on as it reads now
  std::string elements_;
  double letterEvidence_ = 0;  // the letter's marks' evidence, summed
  // The last letter written; after a quiet spell, the letters held until
  // they beat noise alone together.
  int64_t lastWrittenFrame_ = INT64_MIN / 2;
  std::string held_;
  double heldEvidence_ = 0;
  int64_t lastHeldFrame_ = INT64_MIN / 2;
  bool blankWritten_ = true;
  // Until the line's own marks have told the speed, what is read is held
  // back with the evidence it came from, to be read again from the start
  // if the first guess of the speed proves wrong.
  bool settled_ = false;
  bool replaying_ = false;
  std::string heldBack_;
  std::vector<double> beforeSettled_;
  double wantedRatio_ = 1;  // the speed the line's marks told, held off while the filter disagrees
  void settle(double ratio);
  void restartSearch();
  void write(char character);

  // Reading the first words again (soft_reread.cpp).
  int64_t openedMicros_ = 0;
  uint64_t revisionsSeen_ = 0;
  bool agreesWithFilter(double ratio) const;
  double bestFirstRatio(double told, bool wide = false) const;
  int64_t lastMarkEnd_ = 0;  // frames
  bool settleWhenQuiet_ = false;
  void noteQuietBeforeSettled(int64_t end);
  void settleAfterOver();
  bool readRevisionAgain();
};

}  // namespace tavrin
