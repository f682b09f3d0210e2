#include "log/call_list.h"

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

// Puts slot number `slot` (1-based) into the index unless its call is there already.
void indexSlot(CallList& list, uint32_t slot) {
  const std::string& call = list.slots[slot - 1];
  uint64_t hash = hashOf(call);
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

// Sizes the index for `calls` entries at most half full and fills it from slots 1..callCount.
void rebuildIndex(CallList& list, size_t calls) {
  size_t size = 64;
  while (size < calls * 2) size *= 2;
  list.index.assign(size, 0);
  for (int slot = 1; slot <= list.callCount; ++slot) indexSlot(list, static_cast<uint32_t>(slot));
}

}  // namespace

void buildCallList(Station& station) {
  CallList& list = station.callList;
  int records = 0;
  {
    RecordReader reader = openLogForReading(station);
    LogRecordView record;
    while (hasDataLeft(reader)) {
      reader.readRecord(record);
      ++records;
    }
  }
  list.slots.assign(static_cast<size_t>(records) + kFreeSlots, kFreeSlot);
  {
    // The file is not expected to change between the passes; should it have
    // grown, the calls beyond the counted records are not taken.
    RecordReader reader = openLogForReading(station);
    LogRecordView record;
    for (int i = 0; i < records && hasDataLeft(reader); ++i) {
      reader.readRecord(record);
      list.slots[i].assign(record.call);
    }
  }
  list.callCount = records;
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
