#include "log/call_list.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/station.h"
#include "log/log_file.h"

namespace tavrin {

namespace {

constexpr int kFreeSlots = 101;  // "*" slots after the calls of the log at start-up
const std::string kFreeSlot = "*";

uint64_t hashOf(std::string_view text) { return std::hash<std::string_view>{}(text); }

// An index entry: the high half of the call's hash beside its slot number.
uint64_t entryFor(uint64_t hash, uint32_t slot) { return (hash & 0xFFFFFFFF00000000ULL) | slot; }
uint32_t slotOf(uint64_t entry) { return static_cast<uint32_t>(entry); }
bool sameHash(uint64_t entry, uint64_t hash) { return (entry ^ hash) >> 32 == 0; }

// Puts slot number `slot` (1-based) of `slots`, whose call has this hash,
// into the index unless its call is there already.
void indexSlot(std::vector<uint64_t>& index, const std::string* slots, uint32_t slot, uint64_t hash) {
  const std::string& call = slots[slot - 1];
  size_t mask = index.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    uint64_t held = index[i];
    if (held == 0) {
      index[i] = entryFor(hash, slot);
      return;
    }
    if (sameHash(held, hash) && slots[slotOf(held) - 1] == call) return;  // the earlier slot stands for it
  }
}

void indexSlot(CallList& list, uint32_t slot) {
  indexSlot(list.index, list.slots.data(), slot, hashOf(list.slots[slot - 1]));
}

// The index's size for a list of `slots` slots: at most half full.
size_t indexSizeFor(size_t slots) {
  size_t size = 64;
  while (size < slots * 2) size *= 2;
  return size;
}

// Puts slots first..last of `slots` into an index holding slots 1..first-1.
void fillIndex(std::vector<uint64_t>& index, const std::string* slots, uint32_t first, uint32_t last) {
  const size_t mask = index.size() - 1;
  // Each call lands at a random place in a table far larger than the caches:
  // its hash is taken a few calls ahead and that place fetched meanwhile, so
  // that a lifetime log's start-up does not wait for memory call by call.
  // Halfway there, a call already in that place (a station worked before,
  // the common case in a lifetime log) has its slot fetched as well, for the
  // comparison that finds it the same.
  constexpr uint32_t kAhead = 16;
  uint64_t ahead[kAhead];
  for (uint32_t slot = first; slot <= last && slot < first + kAhead; ++slot) {
    ahead[slot % kAhead] = hashOf(slots[slot - 1]);
    __builtin_prefetch(&index[ahead[slot % kAhead] & mask], 1);
  }
  for (uint32_t slot = first; slot <= last; ++slot) {
    uint64_t hash = ahead[slot % kAhead];
    if (uint32_t later = slot + kAhead; later <= last) {
      uint64_t laterHash = hashOf(slots[later - 1]);
      ahead[later % kAhead] = laterHash;
      __builtin_prefetch(&index[laterHash & mask], 1);
    }
    if (uint32_t nearer = slot + kAhead / 2; nearer <= last) {
      uint64_t nearerHash = ahead[nearer % kAhead];
      uint64_t held = index[nearerHash & mask];
      if (held != 0 && sameHash(held, nearerHash)) __builtin_prefetch(&slots[slotOf(held) - 1]);
    }
    indexSlot(index, slots, slot, hash);
  }
}

// Sizes the index for `slots` slots and fills it from slots 1..callCount.
void rebuildIndex(CallList& list, size_t slots) {
  list.index.assign(indexSizeFor(slots), 0);
  if (list.callCount > 0) fillIndex(list.index, list.slots.data(), 1, static_cast<uint32_t>(list.callCount));
}

// Fills the index on a thread of its own while the log is still being read:
// a lifetime log's calls are indexed in the time their reading takes.  The
// reader hands over the calls read so far; the index is the one the whole
// list would get at once, as its size is told up front (from the calls per
// byte of the log's start) and the calls go in in file order.
class IndexFiller {
 public:
  IndexFiller(std::vector<uint64_t>& index, const std::vector<std::string>& slots, size_t indexSize)
      : index_(index), slots_(slots.data()) {
    index_.assign(indexSize, 0);
    // Signals go to the program's own threads; the keying's real-time
    // priority is not inherited, so this never holds up the keying.
    sigset_t all, previous;
    sigfillset(&all);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) sigdelset(&all, fault);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    thread_ = std::thread([this] { run(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  ~IndexFiller() { finish(ready_.load() & kCountBits); }
  IndexFiller(const IndexFiller&) = delete;
  IndexFiller& operator=(const IndexFiller&) = delete;

  // Slots 1..count are read and stay where they are.
  void handOver(uint32_t count) {
    ready_.store(count, std::memory_order_release);
    ready_.notify_one();
  }
  // Slots 1..count are all there will be; returns once they are in the index.
  void finish(uint32_t count) {
    if (!thread_.joinable()) return;
    ready_.store(kFinal | count, std::memory_order_release);
    ready_.notify_one();
    thread_.join();
  }

 private:
  static constexpr uint64_t kFinal = uint64_t{1} << 32;
  static constexpr uint64_t kCountBits = 0xFFFFFFFF;
  void run() {
    sched_param normal{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
    uint32_t done = 0;
    for (;;) {
      uint64_t ready = ready_.load(std::memory_order_acquire);
      uint32_t count = static_cast<uint32_t>(ready & kCountBits);
      if (count > done) {
        fillIndex(index_, slots_, done + 1, count);
        done = count;
      } else if (ready & kFinal) {
        return;
      } else {
        ready_.wait(ready, std::memory_order_acquire);
      }
    }
  }
  std::vector<uint64_t>& index_;
  const std::string* const slots_;
  std::atomic<uint64_t> ready_{0};
  std::thread thread_;
};

// Logs with fewer calls are read as quickly without a second thread.
constexpr size_t kCallsForIndexThread = 1 << 16;
// The calls read before the log's length per call is judged, and handed over at a time.
constexpr size_t kCallsPerHandOver = 1 << 12;

}  // namespace

void buildCallList(Station& station) {
  CallList& list = station.callList;
  list.slots.clear();
  {
    // One pass: every record's call in file order.  The list is sized from
    // the file's length first (a record takes at least 16 bytes), so that a
    // lifetime log is read without the list being copied as it grows.
    std::error_code error;
    uintmax_t bytes = std::filesystem::file_size(station.file("log.dat"), error);
    if (error) bytes = 0;
    list.slots.reserve(static_cast<size_t>(std::min<uintmax_t>(bytes / 48, 1u << 24)) + kFreeSlots);
    RecordReader reader = openLogForReading(station);
    LogRecordView record;
    std::optional<IndexFiller> filler;
    size_t filledSize = 0;
    while (hasDataLeft(reader)) {
      if (list.slots.size() == list.slots.capacity() && filler) {
        filler.reset();  // the list moves as it grows: the index is made afresh at the end
        filledSize = 0;
      }
      reader.readRecord(record);
      list.slots.emplace_back(record.call);
      size_t count = list.slots.size();
      if (count % kCallsPerHandOver != 0) continue;
      if (filler) {
        filler->handOver(static_cast<uint32_t>(count));
      } else if (count == kCallsPerHandOver && bytes > 0) {
        int64_t at = reader.offset();
        double expected = at > 0 ? static_cast<double>(count) * static_cast<double>(bytes) / static_cast<double>(at) : 0;
        if (expected >= kCallsForIndexThread && expected < static_cast<double>(list.slots.capacity())) {
          try {
            filledSize = indexSizeFor(static_cast<size_t>(expected) + kFreeSlots);
            filler.emplace(list.index, list.slots, filledSize);
            filler->handOver(static_cast<uint32_t>(count));
          } catch (const std::system_error&) {
            filledSize = 0;  // no thread to be had: the index is made at the end
          }
        }
      }
    }
    if (filler) filler->finish(static_cast<uint32_t>(list.slots.size()));
    list.callCount = static_cast<int>(list.slots.size());
    list.slots.resize(list.slots.size() + kFreeSlots, kFreeSlot);
    // The estimate missed (records of the log's start shorter or longer than
    // the rest's): the whole list is indexed now.
    if (filledSize != indexSizeFor(list.slots.size())) rebuildIndex(list, list.slots.size());
  }
}

void addToCallList(Station& station, const std::string& call) {
  CallList& list = station.callList;
  // Keep at least one "*" after the last call: the list grows by another
  // stretch of free slots instead of running out after 100 calls.
  if (static_cast<size_t>(list.callCount) + 1 >= list.slots.size())
    list.slots.resize(list.slots.size() + kFreeSlots, kFreeSlot);
  list.slots[list.callCount] = call;
  ++list.callCount;
  if (list.index.size() < static_cast<size_t>(list.callCount) * 2)
    rebuildIndex(list, list.slots.size());
  else
    indexSlot(list, static_cast<uint32_t>(list.callCount));
}

bool callListContains(const CallList& list, const std::string& call) {
  if (list.index.empty()) {
    for (int slot = 1; slot <= list.callCount; ++slot)
      if (list.slots[slot - 1] == call) return true;
    return false;
  }
  uint64_t hash = hashOf(call);
  size_t mask = list.index.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    uint64_t held = list.index[i];
    if (held == 0) return false;
    if (sameHash(held, hash) && list.slots[slotOf(held) - 1] == call) return true;
  }
}

}  // namespace tavrin
