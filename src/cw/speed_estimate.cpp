#include "cw/speed_estimate.h"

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

}  // namespace tavrin
