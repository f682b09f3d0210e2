// The adaptive decoder.
//
// Three layers, each fed by the one before:
//  1. A noise filter: a change of the line counts only once the new level has
//     lasted about a third of a dot, so a spike inside a gap or a dropout
//     inside a mark leaves the mark or gap whole.
//  2. Classification: a mark is a dot or a dash by the midpoint of the two
//     estimates; a gap is an element, letter or word gap by points between
//     theirs, nearer the class whose gaps fall closer together (a hand-sent
//     fist's letter gaps spread less than its word gaps).  Each estimate
//     follows what is classified into it a small step at a time, and an
//     element far off counts as only half its value off, so one odd element
//     moves it little.  A mark well off its estimate moves the gaps with the
//     unit the marks show (a dash is two units longer than a dot at any
//     weight): the speed is changing.
//  3. Relocking: the last few marks and gaps are sorted into their natural
//     clusters.  When the marks' clusters fit far better than the estimates
//     and the element gaps moved with them (a new speed, a cold start), or
//     the gaps' clusters put three or more gaps in another class and fit far
//     better (stretched spacing), the estimates jump to the clusters.  The
//     letters not yet written are read again with the new estimates, and a
//     blank is put before them when the gap before them turns out to have
//     been a word gap, so a wrong start costs little.
//
// The first gap longer than an element gap is taken for a letter gap unless
// it is very long: Farnsworth spacing stretches letter gaps to the length of
// ordinary word gaps, and word gaps are rarer than letter gaps.
//
// A change shorter than the noise limit is not forgotten at once: a mark
// with a dropout in it, or a gap with a spike in it, is read as two
// elements (or two gaps and a dot) when that fits the estimates clearly
// better than the whole does, which is how jittered keying loses elements.
//
// A letter is written as soon as its gap is longer than the letter point, a
// word space as soon as the gap passes the word point: never later than one
// word gap of the present speed (a spike just after a letter delays them by
// its own distance from the letter).

#include "cw/listen/decode/adaptive_decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cw/listen/decode/morse_tree.h"

namespace tavrin {

namespace {

constexpr double kFollow = 0.15;          // share of the way an estimate moves per element
constexpr double kMostMove = 1.5;         // an element counts as at most this factor off
constexpr double kOffScale = 1.5;         // a mark this far off its estimate moves the gaps too
constexpr double kNoiseShare = 0.3;       // of a dot: shorter changes are noise
constexpr size_t kMarksKept = 8;
constexpr size_t kGapsKept = 12;

double follow(double estimate, double value) {
  double bounded = std::clamp(value, estimate / kMostMove, estimate * kMostMove);
  return estimate + kFollow * (bounded - estimate);
}

// Sorted logarithms with running sums, so that the spread of any run of them
// costs nothing to find.
class SortedLogs {
 public:
  explicit SortedLogs(const std::deque<double>& values) {
    for (double v : values) logs_.push_back(std::log(std::max(v, 1.0)));
    std::sort(logs_.begin(), logs_.end());
    sum_.assign(logs_.size() + 1, 0);
    squares_.assign(logs_.size() + 1, 0);
    for (size_t i = 0; i < logs_.size(); ++i) {
      sum_[i + 1] = sum_[i] + logs_[i];
      squares_[i + 1] = squares_[i] + logs_[i] * logs_[i];
    }
  }
  size_t size() const { return logs_.size(); }
  double at(size_t i) const { return logs_[i]; }
  // Values [first, last): their mean and squared spread.
  double mean(size_t first, size_t last) const { return (sum_[last] - sum_[first]) / (last - first); }
  double spread(size_t first, size_t last) const {
    double s = sum_[last] - sum_[first];
    return squares_[last] - squares_[first] - s * s / (last - first);
  }

 private:
  std::vector<double> logs_, sum_, squares_;
};

// The best cut of sorted logs into clusters; `cuts` hold the first index of
// each cluster after the first.
struct Clusters {
  bool found = false;
  std::vector<size_t> cuts;
  std::vector<double> centres;  // geometric means
  double spread = 0;
};

// Clusters whose centres are at least `ratio` (and at most 20 times) apart,
// whose neighbouring ends are at least `separation` apart and which hold at
// least `fewest` values each: the shape of real Morse timing.
Clusters bestClusters(const SortedLogs& logs, int count, double ratio, double separation, size_t fewest) {
  Clusters best;
  const size_t n = logs.size();
  const double minRatio = std::log(ratio);
  const double maxRatio = std::log(20.0);
  const double minSeparation = std::log(separation);
  auto consider = [&](std::vector<size_t> cuts) {
    std::vector<size_t> bounds{0};
    bounds.insert(bounds.end(), cuts.begin(), cuts.end());
    bounds.push_back(n);
    double spread = 0;
    std::vector<double> centres;
    for (size_t k = 0; k + 1 < bounds.size(); ++k) {
      if (bounds[k + 1] - bounds[k] < fewest) return;
      centres.push_back(logs.mean(bounds[k], bounds[k + 1]));
      spread += logs.spread(bounds[k], bounds[k + 1]);
      if (k > 0) {
        if (centres[k] - centres[k - 1] < minRatio || centres[k] - centres[k - 1] > maxRatio) return;
        if (logs.at(bounds[k]) - logs.at(bounds[k] - 1) < minSeparation) return;
      }
    }
    if (best.found && spread >= best.spread) return;
    best.found = true;
    best.cuts = cuts;
    best.spread = spread;
    best.centres.clear();
    for (double c : centres) best.centres.push_back(std::exp(c));
  };
  if (count == 2) {
    for (size_t i = 1; i < n; ++i) consider({i});
  } else {
    for (size_t i = 1; i < n; ++i)
      for (size_t j = i + 1; j < n; ++j) consider({i, j});
  }
  return best;
}

// The class (0, 1, 2...) of a value among centres split at their midpoints.
int classAmong(double value, const std::vector<double>& centres) {
  int k = 0;
  while (k + 1 < static_cast<int>(centres.size()) && value >= (centres[k] + centres[k + 1]) / 2) ++k;
  return k;
}

// The squared distance, in logarithms, of each value from the nearest centre.
double misfit(const std::deque<double>& values, const std::vector<double>& centres) {
  double sum = 0;
  for (double v : values) {
    double nearest = std::numeric_limits<double>::max();
    for (double c : centres) nearest = std::min(nearest, std::fabs(std::log(std::max(v, 1.0) / c)));
    sum += nearest * nearest;
  }
  return sum;
}

bool isCharacter(const std::string& elements, char decoded) {
  return elements.size() <= 6 && decoded != '*';
}

}  // namespace

AdaptiveDecoder::AdaptiveDecoder(float startWpm) {
  double unit = 1.2e6 / std::clamp(startWpm, 5.0f, 60.0f);
  dot_ = unit;
  dash_ = 3 * unit;
  elementGap_ = unit;
  letterGap_ = 3 * unit;
  wordGap_ = 7 * unit;
}

double AdaptiveDecoder::noiseMicros() const {
  return kNoiseShare * dot_;
}

void AdaptiveDecoder::lineChanged(bool mark, int64_t micros, std::string& text) {
  advanceTo(micros, text);
  if (mark == lineMark_) return;
  lineMark_ = mark;
  if (mark != confirmedMark_) {
    changePending_ = true;
    changeSince_ = micros;
  } else {
    // Back before it lasted: noise.  A dropout inside a mark is remembered,
    // in case the mark turns out to be two elements run together.
    if (changePending_ && mark && (!dropout_ || micros - changeSince_ > dropoutEnd_ - dropoutStart_)) {
      dropout_ = true;
      dropoutStart_ = changeSince_;
      dropoutEnd_ = micros;
    }
    // Likewise a short mark inside a gap, in case it was a dot cut short.
    if (changePending_ && !mark && !spike_) {
      spike_ = true;
      spikeStart_ = changeSince_;
      spikeEnd_ = micros;
    }
    changePending_ = false;
  }
}

void AdaptiveDecoder::advanceTo(int64_t micros, std::string& text) {
  if (changePending_ && micros - changeSince_ >= noiseMicros()) {
    if (!confirmedMark_ && started_) spaceRunning(changeSince_, text);
    changePending_ = false;
    confirmChange(changeSince_, text);
  }
  if (!confirmedMark_ && started_) {
    spaceRunning(changePending_ ? changeSince_ : micros, text);
  }
}

int64_t AdaptiveDecoder::nextDecisionMicros() const {
  if (changePending_) return changeSince_ + static_cast<int64_t>(std::ceil(noiseMicros()));
  if (confirmedMark_ || !started_) return std::numeric_limits<int64_t>::max();
  if (!marks_.empty()) return gapClockStart() + static_cast<int64_t>(std::ceil(letterSplit()));
  if (wordSpaceDue_) return gapClockStart() + static_cast<int64_t>(std::ceil(runningWordSplit()));
  return std::numeric_limits<int64_t>::max();
}

void AdaptiveDecoder::confirmChange(int64_t atMicros, std::string& text) {
  double length = static_cast<double>(atMicros - confirmedSince_);
  if (confirmedMark_) {
    if (dropout_ && twoElementsBetter(length)) {
      markEnded(static_cast<double>(dropoutStart_ - confirmedSince_));
      gaps_.push_back(static_cast<double>(dropoutEnd_ - dropoutStart_));
      markEnded(static_cast<double>(atMicros - dropoutEnd_));
    } else {
      markEnded(length);
    }
  } else if (started_) {
    if (spike_ && dotAndGapsBetter(length)) {
      spaceEnded(static_cast<double>(spikeStart_ - confirmedSince_), text);
      markEnded(static_cast<double>(spikeEnd_ - spikeStart_));
      spaceEnded(static_cast<double>(atMicros - spikeEnd_), text);
    } else {
      spaceEnded(length, text);
    }
  }
  confirmedMark_ = !confirmedMark_;
  confirmedSince_ = atMicros;
  dropout_ = false;
  spike_ = false;
  if (confirmedMark_) started_ = true;
}

// A gap with a short mark in it is one gap unless its two parts make two
// clearly better gaps (two element gaps, where the whole would be a short
// letter gap: a dot was lost).
bool AdaptiveDecoder::dotAndGapsBetter(double lengthMicros) const {
  const double unit = (dash_ - dot_) / 2;
  auto cost = [&](double x) {
    double off = std::min({std::fabs(x - elementGap_), std::fabs(x - letterGap_), std::fabs(x - wordGap_)}) / unit;
    return off * off;
  };
  double first = static_cast<double>(spikeStart_ - confirmedSince_);
  double second = lengthMicros - static_cast<double>(spikeEnd_ - confirmedSince_);
  return cost(first) + cost(second) + 0.1 < cost(lengthMicros);
}

// The short mark in the present gap came one element gap after the letter's
// last element, as its last dot would.
bool AdaptiveDecoder::lostDotBefore() const {
  const double unit = (dash_ - dot_) / 2;
  return std::fabs(static_cast<double>(spikeStart_ - confirmedSince_) - elementGap_) < 0.3 * unit;
}

// A mark with a dropout in it is one element unless its two parts make two
// clearly better ones (a dot and a dot do, where the whole would be a short
// dash; a dash cut anywhere does not).  Measured in units, as keying jitter is.
bool AdaptiveDecoder::twoElementsBetter(double lengthMicros) const {
  const double unit = (dash_ - dot_) / 2;
  auto cost = [&](double x) {
    double off = std::min(std::fabs(x - dot_), std::fabs(x - dash_)) / unit;
    return off * off;
  };
  double first = static_cast<double>(dropoutStart_ - confirmedSince_);
  double second = lengthMicros - static_cast<double>(dropoutEnd_ - confirmedSince_);
  return cost(first) + cost(second) + 0.1 < cost(lengthMicros);
}

// Where the running gap counts from.  After a short mark early in the gap
// (perhaps a dot cut short) it counts from that mark, so that the letter is
// not written before the gap shows which it was; likewise the word space
// after a short mark one letter gap after the last letter (perhaps an E).
int64_t AdaptiveDecoder::gapClockStart() const {
  if (!spike_) return confirmedSince_;
  const double before = static_cast<double>(spikeStart_ - confirmedSince_);
  if (!marks_.empty() && before < letterSplit()) return spikeEnd_;
  if (marks_.empty() && std::fabs(before - letterGap_) < 0.3 * (dash_ - dot_) / 2) return spikeEnd_;
  return confirmedSince_;
}

void AdaptiveDecoder::spaceRunning(int64_t micros, std::string& text) {
  if (spike_ && !marks_.empty() && static_cast<double>(micros - gapClockStart()) >= letterSplit() && lostDotBefore()) {
    // The letter ends here; the short mark one element gap after its last
    // element was its last dot, cut short.
    gaps_.push_back(static_cast<double>(spikeStart_ - confirmedSince_));
    markEnded(static_cast<double>(spikeEnd_ - spikeStart_));
    confirmedSince_ = spikeEnd_;
    spike_ = false;
  }
  const double lengthMicros = static_cast<double>(micros - gapClockStart());
  if (!marks_.empty() && lengthMicros >= letterSplit()) writeLetters(text, true);
  if (marks_.empty() && lengthMicros >= runningWordSplit()) writeWordSpace(text);
}

void AdaptiveDecoder::markEnded(double lengthMicros) {
  marks_.push_back(lengthMicros);
  learnMark(lengthMicros);
  recentMarks_.push_back(lengthMicros);
  if (recentMarks_.size() > kMarksKept) recentMarks_.pop_front();
  relockMarks();
}

void AdaptiveDecoder::spaceEnded(double lengthMicros, std::string& text) {
  if (!marks_.empty()) {
    if (lengthMicros < letterSplit()) gaps_.push_back(lengthMicros);
    else writeLetters(text, true);
  }
  if (marks_.empty()) gapBeforeLetters_ = lengthMicros;
  if (lengthMicros >= letterSplit() && longGaps_++ == 0 && lengthMicros >= wordSplit() &&
      lengthMicros < firstWordSplit()) {
    // The first long gap is a letter gap far longer than the guess: the
    // spacing is stretched, and word gaps are longer still.
    letterGap_ = lengthMicros;
    wordGap_ = std::max(wordGap_, lengthMicros * 7 / 3);
  }
  if (lengthMicros >= wordSplit()) writeWordSpace(text);
  learnGap(lengthMicros);
  // Silence far beyond a word gap says nothing about the sender's spacing.
  if (lengthMicros < 3 * wordGap_) {
    recentGaps_.push_back(lengthMicros);
    if (recentGaps_.size() > kGapsKept) recentGaps_.pop_front();
    relockGaps();
  }
  // After a relock the letters held so far may now read as complete.
  writeLetters(text, false);
}

void AdaptiveDecoder::learnMark(double lengthMicros) {
  // A dash is two units longer than a dot at any weight: the unit they show
  // is the speed.  The gaps follow it when a mark is well off its estimate
  // (the speed is changing); the spread of a fist's dashes leaves them be.
  const double unitBefore = dash_ - dot_;
  bool offScale = false;
  if (lengthMicros < markSplit()) {
    offScale = lengthMicros > kOffScale * dot_ || lengthMicros * kOffScale < dot_;
    dot_ = follow(dot_, lengthMicros);
  } else {
    offScale = lengthMicros > kOffScale * dash_ || lengthMicros * kOffScale < dash_;
    // Far longer than any dash of this speed (elements run together are
    // split before they get here): a slower sender.  Half the way at once,
    // so that its first element gap is not taken for a letter gap.
    if (lengthMicros > 1.8 * dash_) {
      double factor = std::min(std::sqrt(lengthMicros / dash_), 1.6);
      dot_ *= factor;
      dash_ *= factor;
    }
    dash_ = follow(dash_, lengthMicros);
  }
  dash_ = std::clamp(dash_, 2 * dot_, 6 * dot_);
  if (!offScale) return;
  const double factor = (dash_ - dot_) / unitBefore;
  elementGap_ *= factor;
  letterGap_ *= factor;
  wordGap_ *= factor;
}

void AdaptiveDecoder::learnGap(double lengthMicros) {
  auto learn = [&](double& estimate, double& spread) {
    double off = std::min(std::fabs(lengthMicros - estimate) / estimate, 0.5);
    spread += kFollow * (off - spread);
    estimate = follow(estimate, lengthMicros);
  };
  if (lengthMicros < letterSplit()) learn(elementGap_, elementSpread_);
  else if (lengthMicros < wordSplit()) learn(letterGap_, letterSpread_);
  else if (lengthMicros < 2 * wordGap_) learn(wordGap_, wordSpread_);
  keepRatios();
}

double AdaptiveDecoder::between(double low, double lowSpread, double high, double highSpread) const {
  // Spreads below a quarter unit are timing noise: the midpoint.
  const double floor = 0.25 * (dash_ - dot_) / 2;
  const double a = std::max(lowSpread * low, floor), b = std::max(highSpread * high, floor);
  // Never nearer either class than three tenths of the way, so that gaps
  // taken for the wrong class cannot pull the point further.
  return low + (high - low) * std::clamp(a / (a + b), 0.3, 0.7);
}

// Weights of 0.5 to 1.5 and dash ratios of 2.5 to 4 keep a dash 2 to 6 dots
// long; Farnsworth spacing can stretch a letter gap to fifteen element gaps.
void AdaptiveDecoder::keepRatios() {
  dash_ = std::clamp(dash_, 2 * dot_, 6 * dot_);
  letterGap_ = std::clamp(letterGap_, 1.8 * elementGap_, 15 * elementGap_);
  wordGap_ = std::clamp(wordGap_, 1.6 * letterGap_, 4 * letterGap_);
}

void AdaptiveDecoder::relockMarks() {
  // The newest marks first: after a step they are the ones at the new speed.
  for (size_t window = 5; window <= recentMarks_.size(); ++window)
    if (relockMarks(window)) return;
}

bool AdaptiveDecoder::relockMarks(size_t window) {
  const std::deque<double> marks(recentMarks_.end() - static_cast<std::ptrdiff_t>(window), recentMarks_.end());
  const size_t n = marks.size();
  SortedLogs logs(marks);
  Clusters found = bestClusters(logs, 2, 1.9, 1.3, 2);
  if (!found.found) return false;
  double low = found.centres[0], high = found.centres[1];
  int disagreements = 0;
  for (double m : marks) {
    bool dashNow = m >= markSplit();
    bool dashThere = m >= (low + high) / 2;
    if (dashNow != dashThere) ++disagreements;
  }
  // A new speed moves dots and dashes alike; a cold start near the guessed
  // speed reads right but at a scale well off the estimates.
  double dotFactor = std::log(low / dot_), dashFactor = std::log(high / dash_);
  bool bothMoved = std::fabs(dotFactor) > std::log(1.35) && std::fabs(dashFactor) > std::log(1.35) &&
                   dotFactor * dashFactor > 0;
  double factor = std::exp((dotFactor + dashFactor) / 2);
  // Dots alone can look like dots and dashes of a faster sender; the
  // element gaps of a new speed have moved with the marks.
  bool gapsMoved = false;
  if (recentGaps_.size() >= 3) {
    std::vector<double> latest(recentGaps_.end() - static_cast<std::ptrdiff_t>(std::min(recentGaps_.size(), n - 1)),
                               recentGaps_.end());
    std::sort(latest.begin(), latest.end());
    double shortGaps = std::log(latest[(latest.size() - 1) / 2] / elementGap_);
    gapsMoved = shortGaps / std::log(factor) > 0.5;
  }
  // The estimates fit the latest marks badly (far worse than timing jitter
  // does) and the clusters fit them well.
  double misfitNow = misfit(marks, {dot_, dash_});
  bool newSpeed = bothMoved && gapsMoved && misfitNow > 0.2 * static_cast<double>(n) && found.spread * 4 < misfitNow;
  bool rescaled = bothMoved && gapsMoved && !locked_ && disagreements == 0 && n >= 6;
  if (newSpeed || rescaled) {
    elementGap_ *= factor;
    letterGap_ *= factor;
    wordGap_ *= factor;
    dot_ = low;
    dash_ = high;
    keepRatios();
  }
  if (newSpeed || rescaled || (disagreements == 0 && n >= 6)) locked_ = true;
  return newSpeed || rescaled;
}

// The gaps' own clusters may show spacing the estimates have wrong, most of
// all Farnsworth letter gaps that read as word gaps.  The element gap itself
// follows the speed (the marks rescale it); its cluster must agree with it
// and be the largest, as element gaps are the most frequent.
void AdaptiveDecoder::relockGaps() {
  if (recentGaps_.size() < 5) return;
  SortedLogs logs(recentGaps_);
  const size_t n = logs.size();
  auto plausible = [&](const Clusters& c) {
    if (!c.found) return false;
    if (std::fabs(std::log(c.centres[0] / elementGap_)) > std::log(1.5)) return false;
    std::vector<size_t> bounds{0};
    bounds.insert(bounds.end(), c.cuts.begin(), c.cuts.end());
    bounds.push_back(n);
    size_t elements = bounds[1];
    for (size_t k = 1; k + 1 < bounds.size(); ++k)
      if (bounds[k + 1] - bounds[k] > elements) return false;
    return true;
  };
  Clusters three = bestClusters(logs, 3, 2.0, 1.25, 1);
  Clusters two = bestClusters(logs, 2, 1.8, 1.3, 1);
  bool threeFits = plausible(three) && three.centres[1] / three.centres[0] >= 1.8;
  bool twoFits = plausible(two);
  std::vector<double> proposal;
  if (threeFits && (!twoFits || three.spread < 0.5 * two.spread)) {
    proposal = {elementGap_, three.centres[1], three.centres[2]};
  } else if (twoFits) {
    // Element gaps and the nearer of letter or word gaps.
    double upper = two.centres[1];
    bool nearerLetter = std::fabs(std::log(upper / letterGap_)) <= std::fabs(std::log(upper / wordGap_));
    proposal = nearerLetter ? std::vector<double>{elementGap_, upper, std::max(wordGap_, 1.6 * upper)}
                            : std::vector<double>{elementGap_, std::min(letterGap_, upper / 1.6), upper};
  } else {
    return;
  }
  const std::vector<double> current{elementGap_, letterGap_, wordGap_};
  int disagreements = 0;
  for (double g : recentGaps_)
    if (classAmong(g, current) != classAmong(g, proposal)) ++disagreements;
  // Letter gaps are well over twice the element gap at any weight.
  if (disagreements >= 3 && proposal[1] >= 2.2 * elementGap_ &&
      3 * misfit(recentGaps_, proposal) < misfit(recentGaps_, current)) {
    letterGap_ = proposal[1];
    wordGap_ = proposal[2];
    keepRatios();
  }
}

void AdaptiveDecoder::writeLetters(std::string& text, bool all) {
  // A relock since may have shown the gap before these letters to be a word
  // gap (the first gap at a new speed): the blank comes before them.
  if (!marks_.empty() && gapBeforeLetters_ >= wordSplit()) writeWordSpace(text);
  size_t first = 0;
  for (size_t i = 0; i < gaps_.size(); ++i) {
    if (gaps_[i] < letterSplit()) continue;
    ++longGaps_;
    writeCharacter(first, i, text);
    if (gaps_[i] >= wordSplit()) writeWordSpace(text);
    first = i + 1;
  }
  if (all) {
    if (first < marks_.size()) writeCharacter(first, marks_.size() - 1, text);
    marks_.clear();
    gaps_.clear();
  } else {
    marks_.erase(marks_.begin(), marks_.begin() + static_cast<std::ptrdiff_t>(first));
    gaps_.erase(gaps_.begin(), gaps_.begin() + static_cast<std::ptrdiff_t>(first));
  }
}

// One character from marks [first, last].  Elements that fit no character
// are tried as two characters split at their longest gap (a letter gap sent
// too short) before they come out as "*".
void AdaptiveDecoder::writeCharacter(size_t first, size_t last, std::string& text) {
  auto elementsOf = [&](size_t from, size_t to) {
    std::string elements;
    for (size_t i = from; i <= to; ++i) elements += marks_[i] >= markSplit() ? '-' : '.';
    return elements;
  };
  std::string elements = elementsOf(first, last);
  char decoded = decodeElements(elements);
  if (!isCharacter(elements, decoded) && last > first) {
    size_t cut = first;
    for (size_t i = first; i < last; ++i)
      if (gaps_[i] > gaps_[cut]) cut = i;
    std::string head = elementsOf(first, cut), tail = elementsOf(cut + 1, last);
    char a = decodeElements(head), b = decodeElements(tail);
    if (isCharacter(head, a) && isCharacter(tail, b)) {
      text += a;
      text += b;
      wordSpaceDue_ = true;
      gapBeforeLetters_ = 0;
      return;
    }
  }
  text += decoded;
  wordSpaceDue_ = true;
  gapBeforeLetters_ = 0;
}

void AdaptiveDecoder::writeWordSpace(std::string& text) {
  if (!wordSpaceDue_) return;
  text += ' ';
  wordSpaceDue_ = false;
}

AdaptiveLineDecoder::AdaptiveLineDecoder(float startWpm, int idleLevel, int markLevel, Sink sink)
    : decoder_(startWpm), idleLevel_(idleLevel), lineBits_((idleLevel ^ markLevel) ? (idleLevel ^ markLevel) : 1),
      sink_(std::move(sink)) {}

void AdaptiveLineDecoder::lineChanged(const LineChange& change) {
  decoder_.lineChanged(((change.reading ^ idleLevel_) & lineBits_) != 0, change.micros, text_);
  pass();
}

void AdaptiveLineDecoder::advanceTo(int64_t micros) {
  decoder_.advanceTo(micros, text_);
  pass();
}

void AdaptiveLineDecoder::pass() {
  for (char ch : text_) sink_(ch);
  text_.clear();
}

std::string decodeSegments(const std::vector<LineSegment>& segments, float startWpm) {
  AdaptiveDecoder decoder(startWpm);
  std::string text;
  int64_t micros = 0;
  for (const LineSegment& s : segments) {
    decoder.lineChanged(s.level != 0, micros, text);
    micros += s.durationMicros;
  }
  decoder.lineChanged(false, micros, text);
  for (int64_t next = decoder.nextDecisionMicros(); next != std::numeric_limits<int64_t>::max();
       next = decoder.nextDecisionMicros())
    decoder.advanceTo(next, text);
  return text;
}

}  // namespace tavrin
