#include "cw/listen/decode/soft_decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cw/listen/decode/morse_tree.h"

namespace tavrin {

namespace {

constexpr double kNever = -std::numeric_limits<double>::infinity();
// The detector counts its overlapping pieces as shares of one look; against
// the timing model they weigh this much more (the best on the benchmark's
// noisy files, from 2 to 6 all close).
constexpr double kEvidenceWeight = 4;
constexpr double kMostPerFrame = 12;         // a piece's evidence counts at most this much either way
// A decided mark teaches the durations when its evidence, summed, is this
// sure of it (a gap after it, when as sure of a space by half).
constexpr double kClearEvidence = 8;
constexpr double kSureFrame = 4;             // a keyed line's level, as evidence
constexpr double kQuietFrame = -1;           // where the detector gave none (no tone): a space
constexpr int64_t kQuietMicros = 250000;     // evidence this far behind the clock is not coming
constexpr int64_t kEvidenceRetryMicros = 10000;  // how soon evidence still to come is looked for again
constexpr double kFollowWeight = 0.15;       // of each decided length in its kind's mean
constexpr double kFirstGuessMismatch = 1.25; // the first guess this far off the line's speed is tried again
constexpr int64_t kSqueezedMicros = 1000;    // changes closer than this were told at once, not timed
// The clear marks' periods tell a unit this far off the model's and fit it
// this well, so many marks in a row: the model follows them.
constexpr double kLockedMismatch = 1.5;
constexpr double kTrustedPeriodsFit = 0.6;
constexpr int kOffPeriodsBeforeFollowing = 3;
constexpr int64_t kTrialFrames = 600;  // the evidence a new speed must explain better: 3 s

// How likely each kind follows another (their logarithms below): after a
// mark, a gap inside the letter, after a letter or after a word; after a gap
// a dot or a dash; after a word the line may go idle, and idle it stays
// mostly, a mark out of it costing most (a burst of noise is rarely a dot).
const double kLogHalf = std::log(0.5);
const double kLogQuarter = std::log(0.25);
const double kLogAfterMark[3] = {std::log(0.55), std::log(0.3), std::log(0.15)};
const double kLogIdleStays = std::log(0.99);
const double kLogMarkFromIdle = std::log(0.005);

// How far each kind's length spreads about its mean, in units: what the
// decided lengths show, within these bounds (the narrowest allows for a
// frame's rounding and the evidence's own blur; the widest is also the
// first guess, for a sender not yet heard).
constexpr double kWidestSpread[SoftDecoder::KINDS] = {0.35, 0.6, 0.35, 0.8, 1.6, 0};
constexpr double kNarrowestSpread[SoftDecoder::KINDS] = {0.15, 0.2, 0.15, 0.3, 1.6, 0};
constexpr double kSpreadFollowWeight = 0.1;

// The middle of the shortest group of at least `fewest` lengths within 1.8
// times each other (a glitch alone is no group); 0 when there is none.
double shortestGroup(std::vector<double> lengths, size_t fewest) {
  std::sort(lengths.begin(), lengths.end());
  for (size_t i = 0; i + fewest <= lengths.size(); ++i) {
    size_t end = i;
    while (end < lengths.size() && lengths[end] < 1.8 * lengths[i]) ++end;
    if (end - i >= fewest) return lengths[(i + end) / 2];
  }
  return 0;
}

bool isMark(int kind) { return kind == SoftDecoder::DOT || kind == SoftDecoder::DASH; }

// A letter that ends on elements that are no character costs this much (its
// elements rather read as another letter, or two).
const double kLogNoCharacter = std::log(1e-3);
// A hypothesis this far below the best at its frame is given up (from 15
// to 60 the benchmark reads the same).
constexpr double kBeam = 20;
// How much likelier than noise alone a letter's marks must make the
// evidence before the letter is written, as its summed evidence (the
// detector's log ratios times kEvidenceWeight).
constexpr double kLetterOverNoise = 16;
// The letters held after a quiet spell are a sender's only where they come
// as his letters do, one after another: noise makes its likeliest letters
// here and there, this far apart and more (a word gap is seven units).
constexpr double kHeldLettersApartUnits = 12;
// After a quiet spell nothing is being sent, most likely: the first letters
// must then stand out much further together.
constexpr double kFirstLettersOverNoise = 100;
constexpr double kQuietSeconds = 2;

}  // namespace

// The search's states: a mark, or the gap inside the letter after it, at
// each place in the tree of letters (what the letter's elements have been so
// far), then the gaps after a letter and a word, and the idle line.  Only
// places on the way to a character are there, so that no letter is read as
// elements that lead nowhere.
struct SoftDecoder::States {
  struct State {
    Kind kind;
    int entry = -1;        // a mark's: the gap of the place before it (-1: at a letter's start)
    int mark = -1;         // an element gap's: its mark
    double endCost = kNever;  // a mark's: what ending the letter here costs
  };
  std::vector<State> states;
  int letterGap = 0, wordGap = 0, idle = 0;

  States() {
    // Every element string up to six long that is a character, and the
    // places on the way to it.
    std::vector<std::string> places;
    for (int length = 1; length <= 6; ++length)
      for (int value = 0; value < (1 << length); ++value) {
        std::string elements;
        for (int bit = length - 1; bit >= 0; --bit) elements.push_back((value >> bit) & 1 ? '-' : '.');
        const char character = decodeElements(elements);
        if (character == '*') continue;
        for (size_t prefix = 1; prefix <= elements.size(); ++prefix)
          if (std::find(places.begin(), places.end(), elements.substr(0, prefix)) == places.end())
            places.push_back(elements.substr(0, prefix));
      }
    std::stable_sort(places.begin(), places.end(),
                     [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    const int count = static_cast<int>(places.size());
    auto placeOf = [&](const std::string& elements) {
      return static_cast<int>(std::find(places.begin(), places.end(), elements) - places.begin());
    };
    states.resize(2 * count + 3);
    for (int i = 0; i < count; ++i) {
      const std::string& elements = places[i];
      State& mark = states[i];
      mark.kind = elements.back() == '.' ? DOT : DASH;
      if (elements.size() > 1) mark.entry = count + placeOf(elements.substr(0, elements.size() - 1));
      mark.endCost = decodeElements(elements) == '*' ? kLogNoCharacter : 0;
      State& gap = states[count + i];
      gap.kind = ELEMENT_GAP;
      gap.mark = i;
    }
    letterGap = 2 * count, wordGap = letterGap + 1, idle = wordGap + 1;
    states[letterGap].kind = LETTER_GAP;
    states[wordGap].kind = WORD_GAP;
    states[idle].kind = IDLE;
  }
  int size() const { return static_cast<int>(states.size()); }
  int marks() const { return letterGap / 2; }
};

const SoftDecoder::States& SoftDecoder::states() {
  static const States table;
  return table;
}

SoftDecoder::SoftDecoder(MarkEvidenceSource* evidence, float startWpm, int idleLevel, int markLevel, Sink sink)
    : source_(evidence), idleLevel_(idleLevel), markLevel_(markLevel), sink_(std::move(sink)),
      frameMicros_(evidence ? std::max<int64_t>(1000, evidence->evidenceStepMicros()) : 5000),
      stateCount_(states().size()), summed_(kRing, 0.0), score_(kRing * stateCount_, kNever),
      steps_(kRing * stateCount_), letterEnd_(kRing, kNever), letterEndState_(kRing, -1),
      letterStart_(kRing, kNever), letterStartState_(kRing, -1),
      lastAlive_(stateCount_, -1), openScore_(stateCount_, kNever), openSteps_(stateCount_) {
  const double unit = 1.2e6 / std::clamp(startWpm, 5.0f, 60.0f) / static_cast<double>(frameMicros_);
  mean_ = {unit, 3 * unit, unit, 3 * unit, 7 * unit, 1};
  for (int kind = 0; kind < KINDS; ++kind) variance_[kind] = std::pow(kWidestSpread[kind] * unit + 1.0, 2);
  score_[states().idle] = 0;
  lastAlive_[states().idle] = 0;
  startLetters(0);
  remodel();
}

double SoftDecoder::spread(int kind) const {
  const double u = unit();
  const double widest = kWidestSpread[kind] * u + 1.0;
  if (kind == WORD_GAP) return widest;
  return std::clamp(std::sqrt(variance_[kind]), kNarrowestSpread[kind] * u + 1.0, widest);
}

double SoftDecoder::durationScore(int kind, int length) const {
  if (kind == IDLE) return 0;
  double off = (length - mean_[kind]) / spread(kind);
  if (kind == WORD_GAP && off > 0) off = 0;  // a long word gap is as good as a word gap
  return -0.5 * off * off - std::log(spread(kind));
}

int SoftDecoder::shortest(int kind) const {
  if (kind == IDLE) return 1;
  static constexpr double kBelow[KINDS] = {1.05, 1.8, 1.05, 2.4, 4.0, 0};
  return std::max(1, static_cast<int>(std::floor(mean_[kind] - kBelow[kind] * unit())));
}

int SoftDecoder::longest(int kind) const {
  if (kind == IDLE) return 1;
  static constexpr double kAbove[KINDS] = {1.05, 2.0, 1.05, 2.4, 2.0, 0};
  return std::min(kRing / 2, static_cast<int>(std::ceil(mean_[kind] + kAbove[kind] * unit())));
}

void SoftDecoder::lineChanged(const LineChange& change) {
  const int level = change.reading == idleLevel_ ? 0 : 1;
  if (!opened_) {
    opened_ = true;
    lastMicros_ = openedMicros_ = change.micros;
    lineLevel_ = level;
    return;
  }
  // The evidence up to the change is read first, however seldom the
  // reception looks: the speed the line's marks tell is taken at the moment
  // they tell it.
  if (source_) advanceTo(change.micros);
  // The line's own first marks and spaces tell the first speed.  Changes
  // squeezed together (audio read again once its tone was found, told all
  // at once) tell no lengths: the count starts from the next mark.
  const bool squeezed = change.micros - lastLineChange_ < kSqueezedMicros;
  lastLineChange_ = change.micros;
  if (squeezed && !settled_) {
    firstLengths_.clear();
    firstMarks_ = 0;
    hardMarkStart_ = hardSpaceStart_ = -1;
  } else if (level == 1 && hardMarkStart_ < 0) {
    hardMarkStart_ = change.micros;
    if (hardSpaceStart_ >= 0 && !settled_) firstLengths_.push_back(static_cast<double>(change.micros - hardSpaceStart_));
  } else if (level == 0 && hardMarkStart_ >= 0) {
    if (!settled_) firstLengths_.push_back(static_cast<double>(change.micros - hardMarkStart_)), ++firstMarks_;
    hardMarkStart_ = -1;
    hardSpaceStart_ = change.micros;
    // Once the line's own marks tell the speed, a first guess well off it
    // is put right, and what came so far read again.  The unit is what the
    // shortest marks and spaces agree on (a dot and the gap after it, which
    // any letter of two elements has), whatever the guess.  A heavy fist
    // lengthens its marks by what it takes from its gaps, so that its
    // shortest gaps are no unit; the time from one dot's start to the next
    // mark's still is two units, and where that bears the guess out, the
    // guess stands.
    if (!settled_ && firstMarks_ >= 4 && firstLengths_.size() >= 6) {
      std::vector<double> periods;
      for (size_t i = 0; i + 1 < firstLengths_.size(); i += 2) periods.push_back(firstLengths_[i] + firstLengths_[i + 1]);
      const double shortestPeriods = shortestGroup(periods, 2);
      // (A period shorter than the shortest group would be a dot's, the
      // group's then a dash's: they tell no unit.)
      const bool periodsTellTheUnit =
          shortestPeriods > 0 && *std::min_element(periods.begin(), periods.end()) * 1.8 > shortestPeriods;
      const double unitFrames = unit() * static_cast<double>(frameMicros_);
      const double periodsRatio = periodsTellTheUnit ? shortestPeriods / 2 / unitFrames : 0;
      const double shortest = shortestGroup(firstLengths_, 3);
      const double ratio = periodsRatio <= kFirstGuessMismatch && periodsRatio >= 1 / kFirstGuessMismatch ? 1
                           : shortest > 0                                                             ? shortest / unitFrames
                                                                                                      : 0;
      if (ratio > 0 && agreesWithFilter(ratio)) settle(bestFirstRatio(ratio));
      else if (ratio > 0) wantedRatio_ = ratio;
    }
  }
  if (!source_) {
    // A keyed line: its levels up to this change are the evidence.
    while (lastMicros_ + frameMicros_ <= change.micros) step(lineLevel_ ? kSureFrame : -kSureFrame, lastMicros_ + frameMicros_);
    lineLevel_ = level;
  }
}

// The periods of the starts of marks the evidence clearly bears out, which
// a mark read as the wrong kind or a filter matched to another speed
// mislead far less than the lengths: where they tell a unit well and far
// from the model's, mark after mark, the model takes it from here on, so
// that a first speed read wrong (the station set far from the sender's, the
// first marks in noise) is never kept.  (Noise that a fade leaves is no
// clear mark, and tells nothing.)
void SoftDecoder::followPeriods() {
  if (!settled_ || replaying_) return;
  const double told = clearPeriods_.unit();
  const double ratio = told > 0 && clearPeriods_.fit() >= kTrustedPeriodsFit ? told / unit() : 1.0;
  const bool off = ratio > kLockedMismatch || ratio < 1 / kLockedMismatch;
  offPeriods_ = off ? offPeriods_ + 1 : 0;
  if (!off) trialsRefused_ = 0;
  if (offPeriods_ < kOffPeriodsBeforeFollowing << std::min(trialsRefused_, 4)) return;
  offPeriods_ = 0;
  // Crashes and a neighbour's marks tell periods too: the new speed is
  // taken only where it explains the last seconds' evidence better (and
  // each time it does not, the next trial waits twice as long).
  const int64_t from = std::max<int64_t>(0, frames_ - kTrialFrames);
  if (trialScore(1, from) < trialScore(ratio, from)) {
    rescale(ratio);
    trialsRefused_ = 0;
  } else {
    ++trialsRefused_;
  }
}

// How well the evidence from frame `from` to now is explained read afresh
// with the model's durations `ratio` times as long: the best score at the end.
double SoftDecoder::trialScore(double ratio, int64_t from) const {
  SoftDecoder trial(nullptr, 20, 0, 1, [](char) {});
  trial.frameMicros_ = frameMicros_;
  trial.mean_ = mean_;
  trial.variance_ = variance_;
  trial.settled_ = true;
  trial.replaying_ = true;
  trial.rescale(ratio);
  for (int64_t t = from + 1; t <= frames_; ++t) trial.runFrame(summed_[slot(t)] - summed_[slot(t - 1)]);
  const double* scores = &trial.score_[slot(trial.frames_) * trial.stateCount_];
  return *std::max_element(scores, scores + trial.stateCount_);
}

void SoftDecoder::advanceTo(int64_t micros) {
  if (!opened_) return;
  advancedTo_ = std::max(advancedTo_, micros);
  if (source_) {
    pieces_.clear();
    source_->evidenceUntil(micros, nextPiece_, pieces_);
    if (readRevisionAgain()) pieces_.clear(), source_->evidenceUntil(micros, nextPiece_, pieces_);
    for (const TimedEvidence& piece : pieces_) {
      if (piece.micros <= lastMicros_) continue;
      // A stretch without evidence (no tone then) was a space.
      while (lastMicros_ + 2 * frameMicros_ < piece.micros) step(kQuietFrame, lastMicros_ + frameMicros_);
      step(piece.logRatio, piece.micros);
    }
    // Evidence long overdue will not come: the line is quiet.
    while (lastMicros_ + frameMicros_ <= micros - kQuietMicros) step(kQuietFrame, lastMicros_ + frameMicros_);
  } else {
    while (lastMicros_ + frameMicros_ <= micros) step(lineLevel_ ? kSureFrame : -kSureFrame, lastMicros_ + frameMicros_);
  }
}

int64_t SoftDecoder::nextDecisionMicros() const {
  if (!opened_) return kNoDecisionDue;
  const bool pending = !elements_.empty() || !blankWritten_;
  // A keyed line is watched by the reception: with nothing to write, its next change is the next news.
  if (!pending && !source_) return kNoDecisionDue;
  int64_t due = lastMicros_ + std::max<int64_t>(1, dueFrame_ - frames_) * frameMicros_;
  if (due <= advancedTo_) {
    // The evidence for it has not come.  Evidence long overdue (no tone) is
    // taken as quiet; before that, with a letter to write, a live input's
    // next burst is looked for soon, and with nothing to write, no letter
    // could be told sooner than a mark starting now could end and its gap
    // be told.
    due = lastMicros_ + kQuietMicros + frameMicros_;
    if (pending) due = std::min(due, advancedTo_ + kEvidenceRetryMicros);
    else due = std::max(due, advancedTo_ + letterWaitFrames() * frameMicros_);
  }
  return due;
}

float SoftDecoder::senderWpm() const {
  const double unitFrames = periods_.unit();
  if (unitFrames <= 0) return 0;
  return static_cast<float>(1.2e6 / (unitFrames * static_cast<double>(frameMicros_)));
}

void SoftDecoder::rescale(double ratio) {
  for (int k = 0; k < IDLE; ++k) mean_[k] *= ratio, variance_[k] *= ratio * ratio;
  remodel();
}

// Each kind's range of lengths and their scores, after the model changed.
void SoftDecoder::remodel() {
  for (int kind = 0; kind < KINDS; ++kind) {
    Durations& d = durations_[kind];
    d.shortest = shortest(kind);
    d.longest = longest(kind);
    d.score.resize(static_cast<size_t>(d.longest - d.shortest + 1));
    for (int length = d.shortest; length <= d.longest; ++length)
      d.score[static_cast<size_t>(length - d.shortest)] = durationScore(kind, length);
    d.peak = *std::max_element(d.score.begin(), d.score.end());
  }
}

// The line's marks have told a speed `ratio` times the model's.  Well off
// it, the search runs again over the evidence kept at that speed, and the
// reading that explains the evidence better (the higher score) is kept.
void SoftDecoder::settle(double ratio) {
  if (ratio > kFirstGuessMismatch || ratio < 1 / kFirstGuessMismatch) {
    auto bestNow = [&] {
      const double* scores = &score_[slot(frames_) * stateCount_];
      return *std::max_element(scores, scores + stateCount_);
    };
    const double present = bestNow();
    const auto savedScores = score_;
    const auto savedSteps = steps_;
    const auto savedLetterEnds = letterEnd_;
    const auto savedLetterEndStates = letterEndState_;
    const auto savedLetterStarts = letterStart_;
    const auto savedLetterStartStates = letterStartState_;
    const auto savedAlive = lastAlive_;
    const auto savedMeans = mean_;
    const auto savedVariances = variance_;
    const MarkPeriods savedPeriods = periods_;
    const int64_t savedFrames = frames_, savedDecided = decidedUntil_;
    const std::string savedElements = elements_, savedHeld = heldBack_;
    const bool savedBlank = blankWritten_;
    rescale(ratio);
    frames_ = decidedUntil_ = 0;
    elements_.clear();
    heldBack_.clear();
    blankWritten_ = true;
    restartSearch();
    replaying_ = true;
    for (double evidence : beforeSettled_) runFrame(evidence);
    replaying_ = false;
    if (!(bestNow() > present)) {
      score_ = savedScores;
      steps_ = savedSteps;
      letterEnd_ = savedLetterEnds;
      letterEndState_ = savedLetterEndStates;
      letterStart_ = savedLetterStarts;
      letterStartState_ = savedLetterStartStates;
      lastAlive_ = savedAlive;
      mean_ = savedMeans;
      variance_ = savedVariances;
      remodel();
      periods_ = savedPeriods;
      frames_ = savedFrames;
      decidedUntil_ = savedDecided;
      elements_ = savedElements;
      heldBack_ = savedHeld;
      blankWritten_ = savedBlank;
    }
  }
  settled_ = true;
  for (char held : heldBack_) sink_(held);
  heldBack_.clear();
  beforeSettled_ = {};
}

// The search from the start, on an idle line.
void SoftDecoder::restartSearch() {
  std::fill(score_.begin(), score_.end(), kNever);
  std::fill(lastAlive_.begin(), lastAlive_.end(), -1);
  score_[states().idle] = 0;
  lastAlive_[states().idle] = 0;
  startLetters(0);
}

void SoftDecoder::write(char character) {
  if (settled_) sink_(character);
  else heldBack_.push_back(character);
}

void SoftDecoder::step(float logRatio, int64_t micros) {
  lastMicros_ = micros;
  const double evidence = std::clamp(kEvidenceWeight * static_cast<double>(logRatio), -kMostPerFrame, kMostPerFrame);
  if (!settled_) {
    beforeSettled_.push_back(evidence);
    // A long wait for the marks that tell the speed: the guess stands.
    if (beforeSettled_.size() >= static_cast<size_t>(kRing / 2)) settle(wantedRatio_);
  }
  runFrame(evidence);
}

// One more frame of evidence: the best score of every state ending here.
void SoftDecoder::runFrame(double evidence) {
  const int64_t t = ++frames_;
  summed_[slot(t)] = summed_[slot(t - 1)] + evidence;
  scoreFrame(t);
  decide();
  if (settleWhenQuiet_) settleAfterOver();
}

// The best score of every state whose last segment ends at frame `t`, and
// how it got there.  No segment reaches back over what is decided: every
// sequence goes through the decided one's end.
//
// Open, the last segment is one still going on at `t`: its length so far
// costs nothing as long as it is short of the kind's mean (it may go on to
// be any length), and the scores go to openScore_ for the decision; the
// frame's own scores must be there already.
void SoftDecoder::scoreFrame(int64_t t, bool open) {
  const States& table = states();
  double* scores = open ? openScore_.data() : &score_[slot(t) * stateCount_];
  Step* steps = open ? openSteps_.data() : &steps_[slot(t) * stateCount_];
  const int64_t earliest = std::max<int64_t>(decidedUntil_, t - kRing + 1);
  const double summedNow = summed_[slot(t)];
  auto scoreAt = [&](int64_t frame, int state) { return score_[slot(frame) * stateCount_ + state]; };
  // The best segment of `kind` ending at t, entered at its start as
  // `entry(from, value, before)` tells.
  auto search = [&](int state, auto&& entry) {
    const Kind kind = table.states[state].kind;
    const Durations& d = durations_[kind];
    double best = kNever;
    Step how;
    int shortest = d.shortest, longest = d.longest;
    if (open) {
      // From the kind's mean on, a segment going on scores as one ending.
      best = score_[slot(t) * stateCount_ + state];
      how = steps_[slot(t) * stateCount_ + state];
      shortest = 1;
      longest = std::min(longest, static_cast<int>(std::ceil(mean_[kind])) - 1);
    }
    for (int length = shortest; length <= longest; ++length) {
      const int64_t from = t - length;
      if (from < earliest) break;
      double value = kNever;
      int before = -1;
      if (!entry(from, value, before)) continue;
      value += open ? d.peak : d.score[static_cast<size_t>(length - d.shortest)];
      if (isMark(kind)) value += summedNow - summed_[slot(from)];
      if (value > best) best = value, how = {static_cast<int16_t>(length), static_cast<int16_t>(before)};
    }
    scores[state] = best;
    steps[state] = how;
  };
  // One state as the way in: its score at `from` and the transition's.
  auto from = [&](int previous, double logTransition) {
    return [&, previous, logTransition](int64_t at, double& value, int& before) {
      value = scoreAt(at, previous);
      if (value == kNever) return false;
      value += logTransition;
      before = previous;
      return true;
    };
  };
  const int marks = table.marks();
  for (int mark = 0; mark < marks; ++mark) {
    const int entry = table.states[mark].entry;
    const int longest = durations_[table.states[mark].kind].longest;
    if (entry >= 0) {
      // Not alive lately where it comes from: no way in.
      if (lastAlive_[entry] < t - longest) {
        scores[mark] = kNever;
        continue;
      }
      search(mark, from(entry, kLogHalf));
      continue;
    }
    // A letter's first element: after a letter, a word, or the idle line.
    search(mark, [&](int64_t at, double& value, int& before) {
      value = letterStart_[slot(at)];
      before = letterStartState_[slot(at)];
      return value != kNever;
    });
  }
  for (int gap = marks; gap < 2 * marks; ++gap) {
    const int mark = table.states[gap].mark;
    if (lastAlive_[mark] < t - durations_[ELEMENT_GAP].longest) {
      scores[gap] = kNever;
      continue;
    }
    search(gap, from(mark, kLogAfterMark[0]));
  }
  // After a letter: from its best ending.
  auto afterLetter = [&](double logTransition) {
    return [&, logTransition](int64_t at, double& value, int& before) {
      value = letterEnd_[slot(at)];
      if (value == kNever) return false;
      value += logTransition;
      before = letterEndState_[slot(at)];
      return true;
    };
  };
  search(table.letterGap, afterLetter(kLogAfterMark[1]));
  search(table.wordGap, afterLetter(kLogAfterMark[2]));
  search(table.idle, [&](int64_t at, double& value, int& before) {
    const double* previous = &score_[slot(at) * stateCount_];
    const double fromWord = previous[table.wordGap] + kLogHalf, fromIdle = previous[table.idle] + kLogIdleStays;
    value = std::max(fromWord, fromIdle);
    before = fromWord > fromIdle ? table.wordGap : table.idle;
    return value != kNever;
  });
  if (open) return;
  // Hypotheses far behind the best are given up; the best letter ending here.
  const double best = *std::max_element(scores, scores + stateCount_);
  double letterEnd = kNever;
  int letterEndState = -1;
  for (int state = 0; state < stateCount_; ++state) {
    if (scores[state] < best - kBeam) {
      scores[state] = kNever;
      continue;
    }
    lastAlive_[state] = t;
    if (state < marks && scores[state] + table.states[state].endCost > letterEnd)
      letterEnd = scores[state] + table.states[state].endCost, letterEndState = state;
  }
  letterEnd_[slot(t)] = letterEnd;
  letterEndState_[slot(t)] = letterEndState;
  startLetters(t);
}

// The best way into a letter's first element at frame `t`: after a letter,
// a word, or the idle line.
void SoftDecoder::startLetters(int64_t t) {
  const States& table = states();
  const double* scores = &score_[slot(t) * stateCount_];
  double best = kNever;
  int from = -1;
  const std::pair<int, double> ways[] = {
      {table.letterGap, kLogHalf}, {table.wordGap, kLogQuarter}, {table.idle, kLogMarkFromIdle}};
  for (const auto& [state, logTransition] : ways)
    if (scores[state] + logTransition > best) best = scores[state] + logTransition, from = state;
  letterStart_[slot(t)] = best;
  letterStartState_[slot(t)] = from;
}

// What is decided up to `state`'s end at `until` stands: the sequences
// scored since are scored again through it.
void SoftDecoder::pin(int64_t until, int state) {
  double* scores = &score_[slot(until) * stateCount_];
  for (int other = 0; other < stateCount_; ++other)
    if (other != state) scores[other] = kNever;
  if (letterEndState_[slot(until)] != state) letterEnd_[slot(until)] = kNever;
  startLetters(until);
  for (int64_t t = until + 1; t <= frames_; ++t) scoreFrame(t);
}

// What the best sequence ending now says of the moments a little behind
// now is decided: its segments there are written out.
void SoftDecoder::decide() {
  const int64_t now = frames_;
  const int64_t lag = decisionLagFrames();
  // Until the best sequence says more, the next letter could end no sooner
  // than its gap told after a mark ending now.
  dueFrame_ = now + letterWaitFrames();
  // The best sequence whose last segment goes on now.
  scoreFrame(now, true);
  int state = static_cast<int>(std::max_element(openScore_.begin(), openScore_.end()) - openScore_.begin());
  if (openScore_[state] == kNever) return;
  std::vector<Segment> path;
  for (int64_t end = now; end > decidedUntil_ && end > now - kRing + 1;) {
    const Step& how = end == now ? openSteps_[state] : steps_[slot(end) * stateCount_ + state];
    if (how.length <= 0) break;
    path.push_back({states().states[state].kind, state, end - how.length, end});
    end -= how.length;
    state = how.before;
  }
  std::reverse(path.begin(), path.end());
  const int64_t decidedBefore = decidedUntil_;
  int decidedState = states().idle;
  for (const Segment& segment : path) {
    if (segment.end > now - lag) break;
    decidedState = segment.state;
    commit(segment);
  }
  // What is decided stands: the search goes on from it (no later sequence
  // reads the decided stretch otherwise).
  if (decidedUntil_ != decidedBefore) pin(decidedUntil_, decidedState);
  // A gap after a letter that has lasted long enough ends the letter (and
  // after a word the word) without waiting for the next mark.
  int64_t quietFrom = now;
  bool afterLetter = false, afterWord = false;
  for (auto it = path.rbegin(); it != path.rend() && !isMark(it->kind); ++it) {
    quietFrom = it->start;
    afterLetter = afterLetter || it->kind != ELEMENT_GAP;
    afterWord = afterWord || it->kind == WORD_GAP || it->kind == IDLE;
  }
  if (quietFrom < decidedUntil_) return;
  const int64_t quiet = now - quietFrom;
  if (afterLetter && quiet >= letterWaitFrames()) writeLetter();
  if (afterWord && quiet >= blankWaitFrames()) writeBlank();
  // If the gap goes on: when its letter is told, then its blank.
  const bool marksPending = !elements_.empty() || std::any_of(path.begin(), path.end(), [](const Segment& s) {
    return isMark(s.kind);
  });
  if (quietFrom < now && marksPending) dueFrame_ = quietFrom + letterWaitFrames();
  else if (quietFrom < now && !blankWritten_) dueFrame_ = quietFrom + blankWaitFrames();
}

// How far behind the newest evidence the best sequence is taken as decided.
int64_t SoftDecoder::decisionLagFrames() const { return std::max<int64_t>(4, std::lround(1.5 * unit())); }
// How long a gap after a mark lasts before it ends the letter, and the word.
int64_t SoftDecoder::letterWaitFrames() const {
  return std::max<int64_t>(decisionLagFrames(), std::lround(kLetterWaitUnits * unit()));
}
int64_t SoftDecoder::blankWaitFrames() const { return std::lround(5.0 * unit()); }

void SoftDecoder::commit(const Segment& segment) {
  decidedUntil_ = segment.end;
  const int64_t length = segment.end - segment.start;
  switch (segment.kind) {
    case DOT:
    case DASH:
      elements_.push_back(segment.kind == DOT ? '.' : '-');
      lastMarkEnd_ = segment.end;
      letterEvidence_ += summed_[slot(segment.end)] - summed_[slot(segment.start)];
      periods_.addMarkStart(static_cast<double>(segment.start));
      if (clearlyDecided(segment)) {
        learn(segment.kind, length);
        clearPeriods_.addMarkStart(static_cast<double>(segment.start));
        followPeriods();
      }
      break;
    case ELEMENT_GAP:
      if (clearlyDecided(segment)) learn(segment.kind, length);
      break;
    case LETTER_GAP:
      writeLetter();
      if (clearlyDecided(segment)) learn(segment.kind, length);
      break;
    case WORD_GAP:
      writeLetter();
      writeBlank();
      if (clearlyDecided(segment)) learn(segment.kind, length);
      break;
    case IDLE:
    case KINDS:
      writeLetter();
      writeBlank();
      if (!settled_ && !replaying_ && !heldBack_.empty()) noteQuietBeforeSettled(segment.end);
      break;
  }
}

// Whether the evidence itself bears a decided segment out: a mark whose
// frames, summed, clearly say mark, a gap after such a mark whose frames
// clearly say space.  Only those teach the durations: what a fade or a burst
// of noise made of the line must not move the model off the sender's speed.
bool SoftDecoder::clearlyDecided(const Segment& segment) {
  const double sum = summed_[slot(segment.end)] - summed_[slot(segment.start)];
  const bool clear = isMark(segment.kind) ? sum >= kClearEvidence : lastMarkClear_ && sum <= -kClearEvidence / 2;
  if (isMark(segment.kind)) lastMarkClear_ = clear;
  return clear;
}

// A letter is written only where its marks beat noise alone by a margin:
// the search always finds its likeliest marks, and in noise alone those are
// the loudest stretches of noise.  (Its gaps weigh the same either way.)
// After a quiet spell nothing is being sent, most likely, and the letters
// are held until together they beat noise alone by a wide margin; letters
// held through another quiet spell, or far apart, were noise.
void SoftDecoder::writeLetter() {
  if (elements_.empty()) return;
  const char character = decodeElements(elements_);
  const double evidence = letterEvidence_;
  elements_.clear();
  letterEvidence_ = 0;
  if (evidence < kLetterOverNoise) return;
  const int64_t quietFrames = std::lround(kQuietSeconds * 1e6 / static_cast<double>(frameMicros_));
  if (frames_ - lastWrittenFrame_ <= quietFrames) {
    writeHeard(character);
    return;
  }
  if (frames_ - lastHeldFrame_ > std::min<double>(quietFrames, kHeldLettersApartUnits * unit()))
    held_.clear(), heldEvidence_ = 0;
  // Elements that make no character are no sign of a sender.
  if (character == '*') return;
  held_.push_back(character);
  heldEvidence_ += evidence;
  lastHeldFrame_ = frames_;
  if (heldEvidence_ < kFirstLettersOverNoise) return;
  for (char c : held_) writeHeard(c);
  held_.clear();
  heldEvidence_ = 0;
}

// A letter (or the blank after a word) that stands.
void SoftDecoder::writeHeard(char character) {
  write(character);
  blankWritten_ = character == ' ';
  if (character != ' ') lastWrittenFrame_ = frames_;
}

void SoftDecoder::writeBlank() {
  writeLetter();
  if (!held_.empty() && held_.back() != ' ') held_.push_back(' ');
  if (blankWritten_) return;
  writeHeard(' ');
}

// The durations follow what was decided, kept in proportion: a dash at least
// twice a dot, a letter gap at least twice an element gap, a word gap longer
// than a letter gap.  (Mid-text the line's own marks are no check: in noise
// they are broken up, and the decided lengths are the better guide.)
void SoftDecoder::learn(Kind kind, int64_t length) {
  const double off = static_cast<double>(length) - mean_[kind];
  variance_[kind] += kSpreadFollowWeight * (off * off - variance_[kind]);
  mean_[kind] += kFollowWeight * (static_cast<double>(length) - mean_[kind]);
  const double longestDot = 1.2e6 / 5 / static_cast<double>(frameMicros_);
  mean_[DOT] = std::clamp(mean_[DOT], 1.0, longestDot);
  mean_[ELEMENT_GAP] = std::clamp(mean_[ELEMENT_GAP], 0.4 * mean_[DOT], 2.5 * mean_[DOT]);
  mean_[DASH] = std::clamp(mean_[DASH], 2.0 * mean_[DOT], 4.5 * mean_[DOT]);
  mean_[LETTER_GAP] = std::clamp(mean_[LETTER_GAP], 2.0 * mean_[ELEMENT_GAP], 6.0 * unit());
  // A word gap is scored only for being short (a long one is as good), so
  // its mean never need stand above the textbook seven units: held there,
  // it follows the unit even where no word gap has been decided yet (a
  // sender much faster than the first guess, whose word gaps the guess
  // takes for letter gaps).
  const double shortestWordGap = 1.6 * mean_[LETTER_GAP];
  mean_[WORD_GAP] = std::clamp(mean_[WORD_GAP], shortestWordGap, std::max(shortestWordGap, 7.0 * unit()));
  remodel();
}

}  // namespace tavrin
