#pragma once
// When the station transmits (its key down, or PTT on), edge by edge with
// the times, as the keying writes them, for a reader on another thread (the
// continuous reception, which must not copy the station's own signal).  One writer, one reader, no locks: the writer
// never waits; a reader that falls more than the log's length behind learns
// what span it lost and treats it as keyed throughout.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace tavrin {

struct KeyEdge {
  int64_t micros;
  bool down;
  bool operator==(const KeyEdge&) const = default;
};

class KeyEdgeLog {
 public:
  static constexpr size_t kLength = 1024;

  // Writer: the transmitting began (down) or ended at `micros`.
  void record(int64_t micros, bool down) noexcept {
    const uint64_t head = head_.load(std::memory_order_relaxed);
    // The time in the upper bits, the edge in bit 0: one store per entry.
    entries_[head % kLength].store(static_cast<int64_t>(static_cast<uint64_t>(micros) << 1) | (down ? 1 : 0),
                                   std::memory_order_relaxed);
    head_.store(head + 1, std::memory_order_release);
  }

  // A reader's place in the log.
  struct Cursor {
    uint64_t next = 0;
  };
  // Reader: where the log stands now (a reader starting here sees only the
  // edges to come).
  Cursor end() const { return Cursor{head_.load(std::memory_order_acquire)}; }
  // Reader: appends the edges recorded since `cursor`, oldest first, and
  // moves it on.  Returns false when some were overwritten before they
  // could be read: `edges` then starts with the oldest edge still there.
  bool readSince(Cursor& cursor, std::vector<KeyEdge>& edges) const {
    const uint64_t head = head_.load(std::memory_order_acquire);
    bool complete = true;
    uint64_t from = cursor.next;
    if (head - from > kLength) {
      from = head - kLength;
      complete = false;
    }
    std::vector<KeyEdge> read;
    for (uint64_t i = from; i < head; ++i) {
      int64_t packed = entries_[i % kLength].load(std::memory_order_relaxed);
      read.push_back(KeyEdge{packed >> 1, (packed & 1) != 0});
    }
    // Entries the writer reached again while they were being read are not
    // to be trusted: the head has moved past them.
    const uint64_t after = head_.load(std::memory_order_acquire);
    size_t spoiled = after - from > kLength ? static_cast<size_t>(after - from - kLength) : 0;
    if (spoiled > 0) complete = false;
    if (spoiled < read.size()) edges.insert(edges.end(), read.begin() + static_cast<long>(spoiled), read.end());
    cursor.next = head;
    return complete;
  }

 private:
  std::array<std::atomic<int64_t>, kLength> entries_{};
  std::atomic<uint64_t> head_{0};
};

}  // namespace tavrin
