#pragma once
// The adaptive decoder: a pure stage that turns the changes of the receive
// line (level and time) into characters and word spaces.  It keeps separate
// estimates of the dot and the dash, and of the gaps between elements,
// letters and words, so weighted keying, Farnsworth spacing and hand-sent
// code with long dashes and uneven gaps all read right; it finds the speed
// from cold and again after a step.  No device, screen or clock inside: the
// caller reports the line and the time, and shows what comes back.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "cw/listen/decode/line_decoder.h"
#include "platform/ports/simulated_port.h"

namespace tavrin {

class AdaptiveDecoder {
 public:
  // The estimates start from a guess of the speed (the station's setting).
  explicit AdaptiveDecoder(float startWpm);

  // The line went to mark (true) or space at `micros`; appends to `text`
  // whatever that decides.  Times never go back.
  void lineChanged(bool mark, int64_t micros, std::string& text);
  // Nothing changed up to `micros`: decides the letters and word spaces whose
  // gaps have grown long enough.
  void advanceTo(int64_t micros, std::string& text);
  // When advanceTo must next be called for a decision not to wait (INT64_MAX
  // when nothing is waiting): the caller may sleep until then or the next
  // change of the line.
  int64_t nextDecisionMicros() const;

  // The present estimates, in microseconds.
  double dotMicros() const { return dot_; }
  double dashMicros() const { return dash_; }
  double elementGapMicros() const { return elementGap_; }
  double letterGapMicros() const { return letterGap_; }
  double wordGapMicros() const { return wordGap_; }

 private:
  // Noise filter: a change becomes real once the new level has lasted.
  double noiseMicros() const;
  void confirmChange(int64_t atMicros, std::string& text);
  int64_t gapClockStart() const;
  void spaceRunning(int64_t micros, std::string& text);
  bool twoElementsBetter(double lengthMicros) const;
  bool dotAndGapsBetter(double lengthMicros) const;
  bool lostDotBefore() const;

  // Classification and learning of whole marks and gaps.
  void markEnded(double lengthMicros);
  void spaceEnded(double lengthMicros, std::string& text);
  void learnMark(double lengthMicros);
  void learnGap(double lengthMicros);
  void keepRatios();
  void relockMarks();
  bool relockMarks(size_t window);
  void relockGaps();

  void writeLetters(std::string& text, bool all);
  void writeCharacter(size_t first, size_t last, std::string& text);
  void writeWordSpace(std::string& text);

  double markSplit() const { return (dot_ + dash_) / 2; }
  // No letter gap is more than two and a half element gaps short, at any
  // weight, fist or Farnsworth spacing.
  double letterSplit() const {
    return std::min(between(elementGap_, elementSpread_, letterGap_, letterSpread_), 2.5 * elementGap_);
  }
  double wordSplit() const { return between(letterGap_, letterSpread_, wordGap_, wordSpread_); }
  // The point between two gap classes as far from each, in its own spread.
  double between(double low, double lowSpread, double high, double highSpread) const;
  double runningWordSplit() const { return longGaps_ > 0 ? wordSplit() : firstWordSplit(); }
  // Before the first letter gap: gaps up to twelve element gaps may be
  // stretched letter gaps, since Farnsworth spacing makes them as long as
  // word gaps.
  double firstWordSplit() const { return 12 * elementGap_; }

  double dot_, dash_, elementGap_, letterGap_, wordGap_;
  // How far the gaps of each class fall from its estimate, as a share of it
  // (even spacing gives little; a hand-sent fist's letter gaps much).
  double elementSpread_ = 0, letterSpread_ = 0, wordSpread_ = 0;
  bool locked_ = false;  // the estimates come from the signal, not the guess
  int longGaps_ = 0;     // letter and word gaps seen

  // The line as reported, and as the noise filter has accepted it.
  bool lineMark_ = false;
  bool confirmedMark_ = false;
  int64_t confirmedSince_ = 0;
  bool started_ = false;  // a first mark has been accepted
  bool changePending_ = false;
  int64_t changeSince_ = 0;
  bool dropout_ = false;  // the longest dropout inside the present mark
  int64_t dropoutStart_ = 0;
  int64_t dropoutEnd_ = 0;
  bool spike_ = false;  // the first short mark inside the present gap
  int64_t spikeStart_ = 0;
  int64_t spikeEnd_ = 0;

  // The marks and gaps of the letters not yet written (gaps_[i] follows marks_[i]).
  std::vector<double> marks_;
  std::vector<double> gaps_;
  bool wordSpaceDue_ = false;  // a letter was written since the last word space
  double gapBeforeLetters_ = 0;  // the gap before the letters held

  // The latest marks and gaps, for finding the speed again.
  std::deque<double> recentMarks_;
  std::deque<double> recentGaps_;
};

// The adaptive decoder as a stage of the receiver.  A reading is a mark when
// its receive bit differs from the idle reading's, whatever the register's
// other bits do.
class AdaptiveLineDecoder : public LineDecoder {
 public:
  AdaptiveLineDecoder(float startWpm, int idleLevel, int markLevel, Sink sink);

  void lineChanged(const LineChange& change) override;
  void advanceTo(int64_t micros) override;
  int64_t nextDecisionMicros() const override { return decoder_.nextDecisionMicros(); }

 private:
  void pass();

  AdaptiveDecoder decoder_;
  int idleLevel_;
  int lineBits_;
  Sink sink_;
  std::string text_;
};

// Feeds a whole stream of line segments (first segment starting at time 0)
// and the time after its end: the text a decoder at `startWpm` writes.
std::string decodeSegments(const std::vector<LineSegment>& segments, float startWpm);

}  // namespace tavrin
