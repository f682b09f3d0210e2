#include "log/call_list.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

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

// Puts slot number `slot` (1-based), whose call has this hash, into the
// index unless its call is there already.
void indexSlot(CallList& list, uint32_t slot, uint64_t hash) {
  const std::string& call = list.slots[slot - 1];
  size_t mask = list.index.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    uint64_t held = list.index[i];
    if (held == 0) {
      list.index[i] = entryFor(hash, slot);
      return;
    }
    if (sameHash(held, hash) && list.slots[slotOf(held) - 1] == call) return;  // the earlier slot stands for it
  }
}

void indexSlot(CallList& list, uint32_t slot) { indexSlot(list, slot, hashOf(list.slots[slot - 1])); }

// Sizes the index for `calls` entries at most half full and fills it from slots 1..callCount.
void rebuildIndex(CallList& list, size_t calls) {
  size_t size = 64;
  while (size < calls * 2) size *= 2;
  list.index.assign(size, 0);
  const size_t mask = size - 1;
  const uint32_t count = static_cast<uint32_t>(list.callCount);
  // Each call lands at a random place in a table far larger than the caches:
  // its hash is taken a few calls ahead and that place fetched meanwhile, so
  // that a lifetime log's start-up does not wait for memory call by call.
  // Halfway there, a call already in that place (a station worked before,
  // the common case in a lifetime log) has its slot fetched as well, for the
  // comparison that finds it the same.
  constexpr uint32_t kAhead = 16;
  uint64_t ahead[kAhead];
  for (uint32_t slot = 1; slot <= count && slot <= kAhead; ++slot) {
    ahead[slot - 1] = hashOf(list.slots[slot - 1]);
    __builtin_prefetch(&list.index[ahead[slot - 1] & mask], 1);
  }
  for (uint32_t slot = 1; slot <= count; ++slot) {
    uint64_t hash = ahead[(slot - 1) % kAhead];
    if (uint32_t later = slot + kAhead; later <= count) {
      uint64_t laterHash = hashOf(list.slots[later - 1]);
      ahead[(later - 1) % kAhead] = laterHash;
      __builtin_prefetch(&list.index[laterHash & mask], 1);
    }
    if (uint32_t nearer = slot + kAhead / 2; nearer <= count) {
      uint64_t nearerHash = ahead[(nearer - 1) % kAhead];
      uint64_t held = list.index[nearerHash & mask];
      if (held != 0 && sameHash(held, nearerHash)) __builtin_prefetch(&list.slots[slotOf(held) - 1]);
    }
    indexSlot(list, slot, hash);
  }
}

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
    if (!error) list.slots.reserve(static_cast<size_t>(std::min<uintmax_t>(bytes / 48, 1u << 24)) + kFreeSlots);
    RecordReader reader = openLogForReading(station);
    LogRecordView record;
    while (hasDataLeft(reader)) {
      reader.readRecord(record);
      list.slots.emplace_back(record.call);
    }
  }
  list.callCount = static_cast<int>(list.slots.size());
  list.slots.resize(list.slots.size() + kFreeSlots, kFreeSlot);
  rebuildIndex(list, list.slots.size());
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
