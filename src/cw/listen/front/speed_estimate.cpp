#include "cw/listen/front/speed_estimate.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

// The split about twice the dot, repeated from `dot` until it settles.
double settleFrom(double dot, const std::vector<double>& marks) {
  for (int round = 0; round < 4; ++round) {
    double sum = 0;
    for (double m : marks) sum += m < 2.0 * dot ? m : m / 3.0;
    dot = sum / static_cast<double>(marks.size());
  }
  return dot;
}

// How badly the marks fit dots and dashes of this dot: each mark's distance
// from the nearer of one and three dots, relative to the dot.
double misfit(double dot, const std::vector<double>& marks) {
  double sum = 0;
  for (double m : marks) {
    double off = std::min(std::fabs(m - dot), std::fabs(m - 3 * dot)) / dot;
    sum += off * off;
  }
  return sum / static_cast<double>(marks.size());
}

}  // namespace

void DotEstimate::addMark(double length) {
  if (length <= 0) return;
  ++count_;
  recent_.push_back(length);
  if (recent_.size() > kMarksKept) recent_.erase(recent_.begin());
  if (recent_.size() < kMarksBeforeEstimate) return;
  // From the last estimate; and, for a first guess far off (which the split
  // alone never leaves), from the shortest mark as a dot and the longest as
  // a dash: another start is taken only when it fits clearly better.
  double best = settleFrom(dot_, recent_);
  double bestMisfit = misfit(best, recent_);
  const auto [shortest, longest] = std::minmax_element(recent_.begin(), recent_.end());
  for (double start : {*shortest, *longest / 3}) {
    double dot = settleFrom(start, recent_);
    double fit = misfit(dot, recent_);
    if (fit < 0.5 * bestMisfit) best = dot, bestMisfit = fit;
  }
  dot_ = best;
}

void SenderSpeed::addSpace(double length) {
  if (marks_.marks() < DotEstimate::kMarksBeforeEstimate || length <= 0 || length >= 2.0 * marks_.dot()) return;
  gaps_.push_back(length);
  if (gaps_.size() > DotEstimate::kMarksKept) gaps_.erase(gaps_.begin());
}

double SenderSpeed::unit() const {
  if (gaps_.size() < DotEstimate::kMarksBeforeEstimate) return marks_.dot();
  std::vector<double> sorted = gaps_;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  return (marks_.dot() + sorted[sorted.size() / 2]) / 2;
}

void MarkPeriods::addMarkStart(double time) {
  if (started_ && time <= lastStart_) recent_.clear();
  if (started_ && time > lastStart_) {
    recent_.push_back(time - lastStart_);
    if (recent_.size() > kPeriodsKept) recent_.erase(recent_.begin());
  }
  lastStart_ = time;
  started_ = true;
  unit_ = estimate(fit_);
}

namespace {

constexpr int kMostTwos = 5;           // a word space after a dash: ten units
constexpr double kPeriodSpread = 0.1;  // of a period, from the sender's timing

// How well `unit` explains the periods: each counted as the nearest even
// number of units, by how close it comes; `twoUnits` counts those of two.
double explained(double unit, const std::vector<double>& periods, size_t& twoUnits) {
  double sum = 0;
  twoUnits = 0;
  for (double period : periods) {
    const double twos = std::round(period / (2 * unit));
    if (twos < 1 || twos > kMostTwos) continue;
    const double off = (period / (2 * unit * twos) - 1) / kPeriodSpread;
    if (std::fabs(off) > 2.5) continue;
    sum += 1 - off * off / 6.25;
    if (twos == 1) ++twoUnits;
  }
  return sum;
}

}  // namespace

double MarkPeriods::estimate(double& fit) const {
  fit = 0;
  if (recent_.size() < kPeriodsBeforeEstimate) return 0;
  // Every period is tried as two units (a dot and the gap inside a letter),
  // and the unit that explains the periods best is kept.  Half the unit
  // would explain them as well but that none last two of its units; so a
  // unit is taken only when a tenth of the periods are two of it, and a mark
  // split in two by noise is no such share.  Longer than a word space after
  // a dash (the sender pausing), a period tells nothing.
  // Two units are among the shorter periods: the longest ones need not be tried.
  std::vector<double> candidates = recent_;
  std::sort(candidates.begin(), candidates.end());
  candidates.resize(candidates.size() * 2 / 3);
  double best = 0, bestExplained = 0;
  for (double candidate : candidates) {
    size_t twoUnits = 0;
    const double fit = explained(candidate / 2, recent_, twoUnits);
    if (10 * twoUnits >= recent_.size() && fit > bestExplained) best = candidate / 2, bestExplained = fit;
  }
  if (best == 0) return 0;
  // Then the unit all the periods it explains agree on, the longer ones
  // weighing more (their timing is surer).
  for (int round = 0; round < 3; ++round) {
    double lengths = 0, units = 0;
    for (double period : recent_) {
      const double twos = std::round(period / (2 * best));
      if (twos < 1 || twos > kMostTwos || std::fabs(period / (2 * best * twos) - 1) > 2.5 * kPeriodSpread) continue;
      lengths += period;
      units += 2 * twos;
    }
    if (units > 0) best = lengths / units;
  }
  size_t twoUnits = 0;
  fit = explained(best, recent_, twoUnits) / static_cast<double>(recent_.size());
  return best;
}

}  // namespace tavrin
