/*
 * Keeps a ring with one row per frame and one column per kept channel: add() overwrites the oldest
 * row once full, and channelSince() reads one column back in time order.
 */
#include "cw/listen/skim/bank_history.h"

#include <algorithm>

namespace tavrin {

BankHistory::BankHistory(int first, int last, int bankChannels, size_t frames)
    : first_(first), count_(std::max(0, last - first + 1)), bankChannels_(bankChannels), frames_(frames),
      ring_(frames * static_cast<size_t>(std::max(0, last - first + 1))) {}

size_t BankHistory::column(int channel) const {
  // The channel's place counted from `first`, on the bank's circle.
  return static_cast<size_t>(((channel - first_) % bankChannels_ + bankChannels_) % bankChannels_);
}

// With first_ -2, count_ 5 and 48 bank channels, channel 46 falls in column 0 and is held; channel
// 3 falls in column 5 and is not.
bool BankHistory::holds(int channel) const { return static_cast<int>(column(channel)) < count_; }

void BankHistory::add(const std::vector<Complex>& frame) {
  if (count_ == 0 || frames_ == 0) return;
  Complex* row = &ring_[next_ * static_cast<size_t>(count_)];
  for (int c = 0; c < count_; ++c) row[c] = frame[static_cast<size_t>(((first_ + c) % bankChannels_ + bankChannels_) % bankChannels_)];
  next_ = (next_ + 1) % frames_;
  held_ = std::min(frames_, held_ + 1);
  ++added_;
}

void BankHistory::channelSince(int channel, int64_t from, std::vector<Complex>& out) const {
  if (!holds(channel)) return;
  const size_t c = column(channel);
  const int64_t oldest = added_ - static_cast<int64_t>(held_);
  // Clamped, so a `from` past the newest frame appends nothing.
  const size_t skip = static_cast<size_t>(std::clamp<int64_t>(from - oldest, 0, static_cast<int64_t>(held_)));
  for (size_t i = skip; i < held_; ++i) {
    // The oldest row lies held_ behind next_; adding frames_ first keeps the unsigned difference
    // from wrapping.
    const size_t at = (next_ + frames_ - held_ + i) % frames_;
    out.push_back(ring_[at * static_cast<size_t>(count_) + c]);
  }
}

}  // namespace tavrin
