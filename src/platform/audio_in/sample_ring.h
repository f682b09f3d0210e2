#pragma once
// A single-producer, single-consumer ring of samples without locks: the
// sound card's callback writes, the receive loop reads.  Neither side ever
// waits or allocates; when the reader falls behind, the newest samples are
// dropped and counted.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrin {

class SampleRing {
 public:
  // Capacity is rounded up to a power of two.
  explicit SampleRing(size_t capacity) {
    size_t size = 1;
    while (size < capacity) size *= 2;
    buffer_.assign(size, 0.0f);
    mask_ = size - 1;
  }

  // Producer: copies the first `keep` values of each of `frames` frames
  // `stride` values apart (the first channel, or an I/Q pair).
  void write(const float* data, size_t frames, size_t stride, size_t keep = 1) noexcept {
    const size_t head = head_.load(std::memory_order_relaxed);
    const size_t tail = tail_.load(std::memory_order_acquire);
    const size_t room = buffer_.size() - (head - tail);
    const size_t n = frames < room / keep ? frames : room / keep;
    for (size_t i = 0; i < n; ++i)
      for (size_t c = 0; c < keep; ++c) buffer_[(head + i * keep + c) & mask_] = data[i * stride + c];
    head_.store(head + n * keep, std::memory_order_release);
    if (n < frames) dropped_.fetch_add(frames - n, std::memory_order_relaxed);
  }

  // Consumer: appends everything written so far.
  void read(std::vector<float>& out) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    const size_t head = head_.load(std::memory_order_acquire);
    for (size_t i = tail; i != head; ++i) out.push_back(buffer_[i & mask_]);
    tail_.store(head, std::memory_order_release);
  }

  uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
  size_t capacity() const { return buffer_.size(); }

 private:
  std::vector<float> buffer_;
  size_t mask_ = 0;
  std::atomic<size_t> head_{0};  // written by the producer only
  std::atomic<size_t> tail_{0};  // written by the consumer only
  std::atomic<uint64_t> dropped_{0};
};

}  // namespace tavrin
