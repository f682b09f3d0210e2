// The soft decoder's first words read again.  Until the speed is settled,
// what the decoder reads is held back; where the detector then issues its
// evidence again, read through a filter matched to the sender's speed
// found far from the first guess, the reading starts over from the moment
// the line opened, on that evidence.  While the line's own marks tell a
// speed far from the one the detector's filter is matched to, the speed is
// not yet settled: what was heard through the wrong filter is no ground
// for it (a fast sender's gaps filled in tell a slow one).

#include <algorithm>
#include <cmath>

#include "cw/listen/decode/soft_decoder.h"

namespace tavrin {

namespace {

// The line's marks and the detector's filter agree within this ratio.
constexpr double kAgreement = 1.5;
// This long idle after the last mark, the over has ended.
constexpr double kOverEndedSeconds = 1.0;
// A speed neither the line's marks nor the filter told must explain the
// evidence this much better (a neighbour keying, noise, may tip a close call).
constexpr double kUntoldMargin = 5;

}  // namespace

// The line has been idle up to frame `end` with letters held back: once
// it has been quiet long enough, the sender has stopped before the line's
// marks told the speed (a short over), and the speed is settled after the
// search has decided the frame.  (A far slower sender than the first guess
// leaves gaps that guess reads as idle: that is no end of his over.)
void SoftDecoder::noteQuietBeforeSettled(int64_t end) {
  const int64_t quiet = std::lround(kOverEndedSeconds * 1e6 / static_cast<double>(frameMicros_));
  if (end - lastMarkEnd_ >= quiet) settleWhenQuiet_ = true;
}

void SoftDecoder::settleAfterOver() {
  settleWhenQuiet_ = false;
  if (!settled_) settle(bestFirstRatio(wantedRatio_, true));
}

// The speed the first words are read at: of the one the line's marks told
// (`told` times the model's), the detector's filter's, the model's own and
// a few steps either way (by a margin, unless `wide`: nothing was told),
// the one whose reading explains the evidence held best.  (A sender far
// slower than the first guess, heard through a filter matched to that
// guess, has his marks broken up by the noise the short filter lets
// through, and the line's marks then tell the guess as often as not.)
double SoftDecoder::bestFirstRatio(double told, bool wide) const {
  double best = told, bestScore = trialScore(told, 0);
  const float matched = source_ ? source_->matchedWpm() : 0;
  const double filterRatio = matched > 0 ? 1.2e6 / matched / static_cast<double>(frameMicros_) / unit() : 1.0;
  for (double ratio : {filterRatio, 1.0, 0.4, 0.6, 1.6, 2.5}) {
    if (std::abs(ratio / told - 1) < 0.2) continue;
    const double score = trialScore(ratio, 0);
    const double margin = wide || ratio == filterRatio ? 0 : kUntoldMargin;
    if (score > bestScore + margin) best = ratio, bestScore = score;
  }
  return best;
}

// Whether the model `ratio` times as long as now stands near the speed the
// detector's filter is matched to (or there is no detector to ask).
bool SoftDecoder::agreesWithFilter(double ratio) const {
  const float matched = source_ ? source_->matchedWpm() : 0;
  if (matched <= 0) return true;
  const double filterUnit = 1.2e6 / matched / static_cast<double>(frameMicros_);
  const double off = unit() * ratio / filterUnit;
  return off <= kAgreement && off >= 1 / kAgreement;
}

// The detector issued evidence already read again: before the speed is
// settled, the reading starts over from the line's opening (true), what
// was held back dropped; the speed is then settled as ever, by the line's
// marks or the end of the over.
bool SoftDecoder::readRevisionAgain() {
  if (!source_) return false;
  const MarkEvidenceSource::Revision revision = source_->revision();
  if (revision.count == revisionsSeen_) return false;
  revisionsSeen_ = revision.count;
  if (settled_ || replaying_ || revision.oldestPiece >= nextPiece_) return false;
  frames_ = decidedUntil_ = dueFrame_ = 0;
  summed_[slot(0)] = 0;
  restartSearch();
  periods_ = MarkPeriods();
  clearPeriods_ = MarkPeriods();
  offPeriods_ = trialsRefused_ = 0;
  lastMarkClear_ = false;
  lastMarkEnd_ = 0;
  settleWhenQuiet_ = false;
  elements_.clear();
  letterEvidence_ = 0;
  lastWrittenFrame_ = lastHeldFrame_ = INT64_MIN / 2;
  held_.clear();
  heldEvidence_ = 0;
  blankWritten_ = true;
  heldBack_.clear();
  beforeSettled_.clear();
  // Every piece since the opening is read again.
  nextPiece_ = 0;
  lastMicros_ = openedMicros_;
  return true;
}

}  // namespace tavrin
