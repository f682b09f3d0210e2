#pragma once
// The last seconds of the bank's output for the channels that can be
// opened, so that a channel opened once its carrier has been found reads
// from before it was found: the first call of an over is not lost.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrin {

class BankHistory {
 public:
  using Complex = std::complex<float>;

  // Keeps `frames` frames of the bank's channels `first` to `last`, counted
  // from the centre (negative below it for I/Q, taken modulo the bank's size).
  BankHistory(int first, int last, int bankChannels, size_t frames);

  void add(const std::vector<Complex>& frame);
  // The kept frames of one channel from frame `from` on (or the oldest
  // kept), oldest first; frames count from the first ever added.
  void channelSince(int channel, int64_t from, std::vector<Complex>& out) const;
  bool holds(int channel) const;

 private:
  size_t column(int channel) const;

  int first_, count_, bankChannels_;
  size_t frames_;
  std::vector<Complex> ring_;  // frame-major
  size_t next_ = 0, held_ = 0;
  int64_t added_ = 0;
};

}  // namespace tavrin
