#include "cw/soft_decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cw/receiver.h"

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
constexpr size_t kMarksBeforeSpeed = 8;       // decided elements and gaps before the speed is told
constexpr double kFirstGuessMismatch = 1.25; // the first guess this far off the line's speed is tried again

// How likely each kind follows another (their logarithms below): after a
// mark, a gap inside the letter, after a letter or after a word; after a gap
// a dot or a dash; after a word the line may go idle, and idle it stays
// mostly, a mark out of it costing most (a burst of noise is rarely a dot).
const double kLogHalf = std::log(0.5);
const double kLogQuarter = std::log(0.25);
const double kLogAfterMark[3] = {std::log(0.55), std::log(0.3), std::log(0.15)};
const double kLogIdleStays = std::log(0.99);
const double kLogMarkFromIdle = std::log(0.005);

bool isMark(int kind) { return kind == SoftDecoder::DOT || kind == SoftDecoder::DASH; }

}  // namespace

SoftDecoder::SoftDecoder(MarkEvidenceSource* evidence, float startWpm, int idleLevel, int markLevel, Sink sink)
    : source_(evidence), idleLevel_(idleLevel), markLevel_(markLevel), sink_(std::move(sink)),
      frameMicros_(evidence ? std::max<int64_t>(1000, evidence->evidenceStepMicros()) : 5000),
      summed_(kRing, 0.0), score_(kRing), steps_(kRing) {
  const double unit = 1.2e6 / std::clamp(startWpm, 5.0f, 60.0f) / static_cast<double>(frameMicros_);
  mean_ = {unit, 3 * unit, unit, 3 * unit, 7 * unit, 1};
  for (auto& scores : score_) scores.fill(kNever);
  score_[0][IDLE] = 0;
}

double SoftDecoder::durationScore(int kind, int length) const {
  if (kind == IDLE) return 0;
  const double u = unit();
  static constexpr double kSpread[KINDS] = {0.35, 0.6, 0.35, 0.8, 1.6, 0};  // in units
  const double sigma = kSpread[kind] * u + 1.0;
  double off = (length - mean_[kind]) / sigma;
  if (kind == WORD_GAP && off > 0) off = 0;  // a long word gap is as good as a word gap
  return -0.5 * off * off - std::log(sigma);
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
    lastMicros_ = change.micros;
    lineLevel_ = level;
    return;
  }
  // The evidence up to the change is read first, however seldom the
  // reception looks: the speed the line's marks tell is taken at the moment
  // they tell it.
  if (source_) advanceTo(change.micros);
  // The line's own first marks and spaces tell the first speed.
  if (level == 1 && hardMarkStart_ < 0) {
    hardMarkStart_ = change.micros;
    if (hardSpaceStart_ >= 0 && !settled_) firstLengths_.push_back(static_cast<double>(change.micros - hardSpaceStart_));
  } else if (level == 0 && hardMarkStart_ >= 0) {
    if (!settled_) firstLengths_.push_back(static_cast<double>(change.micros - hardMarkStart_)), ++firstMarks_;
    hardMarkStart_ = -1;
    hardSpaceStart_ = change.micros;
    // Once the line's own marks tell the speed, a first guess well off it
    // is put right, and what came so far read again.  The unit is what the
    // shortest marks and spaces agree on (a dot and the gap after it, which
    // any letter of two elements has), whatever the guess.
    if (!settled_ && firstMarks_ >= 4 && firstLengths_.size() >= 6) {
      // The shortest group of at least three lengths within 1.8 times each
      // other (a glitch alone is no group).
      std::vector<double> sorted = firstLengths_;
      std::sort(sorted.begin(), sorted.end());
      for (size_t i = 0; i + 2 < sorted.size(); ++i) {
        size_t end = i;
        while (end < sorted.size() && sorted[end] < 1.8 * sorted[i]) ++end;
        if (end - i < 3) continue;
        const double unitMicros = sorted[(i + end) / 2];
        settle(unitMicros / static_cast<double>(frameMicros_) / unit());
        break;
      }
    }
  }
  if (!source_) {
    // A keyed line: its levels up to this change are the evidence.
    while (lastMicros_ + frameMicros_ <= change.micros) step(lineLevel_ ? kSureFrame : -kSureFrame, lastMicros_ + frameMicros_);
    lineLevel_ = level;
  }
}

void SoftDecoder::advanceTo(int64_t micros) {
  if (!opened_) return;
  advancedTo_ = std::max(advancedTo_, micros);
  if (source_) {
    pieces_.clear();
    source_->evidenceUntil(micros, nextPiece_, pieces_);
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
  if (learnt_ < kMarksBeforeSpeed) return 0;
  return static_cast<float>(1.2e6 / (unit() * static_cast<double>(frameMicros_)));
}

void SoftDecoder::rescale(double ratio) {
  for (int k = 0; k < IDLE; ++k) mean_[k] *= ratio;
}

// The line's marks have told a speed `ratio` times the model's.  Well off
// it, the search runs again over the evidence kept at that speed, and the
// reading that explains the evidence better (the higher score) is kept.
void SoftDecoder::settle(double ratio) {
  if (ratio > kFirstGuessMismatch || ratio < 1 / kFirstGuessMismatch) {
    auto bestNow = [&] {
      const std::array<double, KINDS>& scores = score_[frames_ % kRing];
      return *std::max_element(scores.begin(), scores.end());
    };
    const double present = bestNow();
    const auto savedScores = score_;
    const auto savedSteps = steps_;
    const auto savedMeans = mean_;
    const int64_t savedFrames = frames_, savedDecided = decidedUntil_;
    const std::string savedElements = elements_, savedHeld = heldBack_;
    const bool savedBlank = blankWritten_;
    rescale(ratio);
    frames_ = decidedUntil_ = 0;
    elements_.clear();
    heldBack_.clear();
    blankWritten_ = true;
    for (auto& scores : score_) scores.fill(kNever);
    score_[0][IDLE] = 0;
    replaying_ = true;
    for (double evidence : beforeSettled_) runFrame(evidence);
    replaying_ = false;
    if (!(bestNow() > present)) {
      score_ = savedScores;
      steps_ = savedSteps;
      mean_ = savedMeans;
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
    if (beforeSettled_.size() >= static_cast<size_t>(kRing / 2)) settle(1);
  }
  runFrame(evidence);
}

// One more frame of evidence: the best score of every kind ending here.
void SoftDecoder::runFrame(double evidence) {
  const int64_t t = ++frames_;
  summed_[t % kRing] = summed_[(t - 1) % kRing] + evidence;
  std::array<double, KINDS>& scores = score_[t % kRing];
  std::array<Step, KINDS>& steps = steps_[t % kRing];
  for (int kind = 0; kind < KINDS; ++kind) {
    double best = kNever;
    Step how;
    const int low = shortest(kind), high = longest(kind);
    for (int length = low; length <= high; ++length) {
      const int64_t from = t - length;
      if (from < 0 || from < t - kRing + 1) break;
      // The best way into this kind at `from`.
      const std::array<double, KINDS>& before = score_[from % kRing];
      double entry = kNever;
      int8_t entryKind = IDLE;
      auto consider = [&](int previous, double logTransition) {
        double value = before[previous] + logTransition;
        if (value > entry) entry = value, entryKind = static_cast<int8_t>(previous);
      };
      if (isMark(kind)) {
        consider(ELEMENT_GAP, kLogHalf);
        consider(LETTER_GAP, kLogHalf);
        consider(WORD_GAP, kLogQuarter);
        consider(IDLE, kLogMarkFromIdle);
      } else if (kind == IDLE) {
        consider(WORD_GAP, kLogHalf);
        consider(IDLE, kLogIdleStays);
      } else {
        const double transition = kLogAfterMark[kind - ELEMENT_GAP];
        consider(DOT, transition);
        consider(DASH, transition);
      }
      if (entry == kNever) continue;
      double value = entry + durationScore(kind, length);
      if (isMark(kind)) value += summed_[t % kRing] - summed_[from % kRing];
      if (value > best) best = value, how = {static_cast<int16_t>(length), entryKind};
    }
    scores[kind] = best;
    steps[kind] = how;
  }
  decide();
}

// What the best sequence ending now says of the moments a little behind
// now is decided: its segments there are written out.
void SoftDecoder::decide() {
  const int64_t now = frames_;
  const int64_t lag = decisionLagFrames();
  // Until the best sequence says more, the next letter could end no sooner
  // than its gap told after a mark ending now.
  dueFrame_ = now + letterWaitFrames();
  const std::array<double, KINDS>& scores = score_[now % kRing];
  int kind = static_cast<int>(std::max_element(scores.begin(), scores.end()) - scores.begin());
  if (scores[kind] == kNever) return;
  std::vector<Segment> path;
  for (int64_t end = now; end > decidedUntil_ && end > now - kRing + 1;) {
    const Step& how = steps_[end % kRing][kind];
    if (how.length <= 0) break;
    path.push_back({static_cast<Kind>(kind), end - how.length, end});
    end -= how.length;
    kind = how.before;
  }
  std::reverse(path.begin(), path.end());
  for (const Segment& segment : path) {
    if (segment.end > now - lag) break;
    // A segment reaching back into what is decided: the new best sequence
    // differs there, and the decision stands.  Mostly it is a boundary moved
    // by a frame or two, and the segment is taken from there on; one that
    // lies mostly in the decided part is the same element seen again.
    if (segment.start < decidedUntil_) {
      if (2 * (decidedUntil_ - segment.start) > segment.end - segment.start) {
        decidedUntil_ = segment.end;
        continue;
      }
    }
    commit(segment);
  }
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
      blankWritten_ = false;
      if (clearlyDecided(segment)) learn(segment.kind, length);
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
      // The sender has stopped before the speed was told: the guess stands.
      if (!settled_ && !replaying_ && !heldBack_.empty()) settle(1);
      break;
  }
}

// Whether the evidence itself bears a decided segment out: a mark whose
// frames, summed, clearly say mark, a gap after such a mark whose frames
// clearly say space.  Only those teach the durations: what a fade or a burst
// of noise made of the line must not move the model off the sender's speed.
bool SoftDecoder::clearlyDecided(const Segment& segment) {
  const double sum = summed_[segment.end % kRing] - summed_[segment.start % kRing];
  const bool clear = isMark(segment.kind) ? sum >= kClearEvidence : lastMarkClear_ && sum <= -kClearEvidence / 2;
  if (isMark(segment.kind)) lastMarkClear_ = clear;
  return clear;
}

void SoftDecoder::writeLetter() {
  if (elements_.empty()) return;
  write(decodeElements(elements_));
  elements_.clear();
}

void SoftDecoder::writeBlank() {
  writeLetter();
  if (blankWritten_) return;
  write(' ');
  blankWritten_ = true;
}

// The durations follow what was decided, kept in proportion: a dash at least
// twice a dot, a letter gap at least twice an element gap, a word gap longer
// than a letter gap.  (Mid-text the line's own marks are no check: in noise
// they are broken up, and the decided lengths are the better guide.)
void SoftDecoder::learn(Kind kind, int64_t length) {
  ++learnt_;
  mean_[kind] += kFollowWeight * (static_cast<double>(length) - mean_[kind]);
  const double longestDot = 1.2e6 / 5 / static_cast<double>(frameMicros_);
  mean_[DOT] = std::clamp(mean_[DOT], 1.0, longestDot);
  mean_[ELEMENT_GAP] = std::clamp(mean_[ELEMENT_GAP], 0.4 * mean_[DOT], 2.5 * mean_[DOT]);
  mean_[DASH] = std::clamp(mean_[DASH], 2.0 * mean_[DOT], 4.5 * mean_[DOT]);
  mean_[LETTER_GAP] = std::clamp(mean_[LETTER_GAP], 2.0 * mean_[ELEMENT_GAP], 6.0 * unit());
  mean_[WORD_GAP] = std::clamp(mean_[WORD_GAP], 1.6 * mean_[LETTER_GAP], 15.0 * unit());
}

}  // namespace tavrin
