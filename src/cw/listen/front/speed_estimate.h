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

// The sender's unit from marks and spaces both: a weighted fist lengthens
// the marks by as much as it shortens the gaps, so the unit is the mean of
// the marks' dot and the gap between elements (the spaces shorter than two
// dots; the middle of the recent ones).
class SenderSpeed {
 public:
  explicit SenderSpeed(double guess) : marks_(guess) {}
  void addMark(double length) { marks_.addMark(length); }
  void addSpace(double length);
  size_t marks() const { return marks_.marks(); }
  double unit() const;

 private:
  DotEstimate marks_;
  std::vector<double> gaps_;
};

// The sender's unit from the times between the starts of successive marks.
// A mark and the gap after it last an even number of units whatever the
// weighting (2 after a dot inside a letter, 4 after a dash or after a dot
// that ends the letter, 6, 8 or 10 after a dash or at a word space), and a
// detector that lengthens every mark moves its start and the next one
// alike: these periods tell the speed where mark and gap lengths mislead.
class MarkPeriods {
 public:
  static constexpr size_t kPeriodsKept = 48;
  static constexpr size_t kPeriodsBeforeEstimate = 8;

  // Marks' starts in time order, in any unit of time; one at or before the
  // last starts the count again (a reading begun anew).
  void addMarkStart(double time);
  size_t periods() const { return recent_.size(); }
  // 0 until enough periods are in.
  double unit() const { return unit_; }
  // How well that unit explains the periods: 1 when every one is an even
  // number of units exactly, less as they stray or fit none.
  double fit() const { return fit_; }

 private:
  double estimate(double& fit) const;

  double unit_ = 0;
  double fit_ = 0;
  double lastStart_ = 0;
  bool started_ = false;
  std::vector<double> recent_;
};

}  // namespace tavrin
