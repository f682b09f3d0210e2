#include "cw/speed_estimate.h"

namespace tavrin {

void DotEstimate::addMark(double length) {
  if (length <= 0) return;
  ++count_;
  recent_.push_back(length);
  if (recent_.size() > kMarksKept) recent_.erase(recent_.begin());
  if (recent_.size() < kMarksBeforeEstimate) return;
  double dot = dot_;
  for (int round = 0; round < 4; ++round) {
    double sum = 0;
    for (double m : recent_) sum += m < 2.0 * dot ? m : m / 3.0;
    dot = sum / static_cast<double>(recent_.size());
  }
  dot_ = dot;
}

}  // namespace tavrin
