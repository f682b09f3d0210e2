#pragma once
// The sender's dot length from the lengths of recent marks, in any unit of
// time: the marks are split into dots and dashes about twice the dot, and the
// dot taken is the length both agree on (a dash counting as three dots).
// Repeating the split from the first guess lets it find the speed even when
// the guess is far off, as long as the text has both dots and dashes.

#include <cstddef>
#include <vector>

namespace tavrin {

class DotEstimate {
 public:
  static constexpr size_t kMarksKept = 24;
  static constexpr size_t kMarksBeforeEstimate = 4;

  explicit DotEstimate(double guess) : dot_(guess) {}
  void addMark(double length);
  double dot() const { return dot_; }
  size_t marks() const { return count_; }

 private:
  double dot_;
  std::vector<double> recent_;
  size_t count_ = 0;
};

}  // namespace tavrin
