/*
 * Tells whether a call has been worked on a band, from two tables in memory: one for log.dat and
 * one for temp.dat. refreshWorkedCalls fills them from the record files, taking each contact's
 * band from the companion file beside them. workedBefore only looks the tables up, so it answers
 * false until a first refresh has made the station's cache.
 */
#include "log/worked_calls.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "core/station.h"
#include "log/companion_file.h"
#include "log/log_file.h"

namespace tavrin {

// A band is kept once per call, and "" is stored like any other band.
void WorkedCalls::add(const std::string& call, const std::string& band) {
  std::vector<std::string>& bands = bands_[call];
  if (std::find(bands.begin(), bands.end(), band) == bands.end()) bands.push_back(band);
}

bool WorkedCalls::worked(const std::string& call, const std::string& band) const {
  auto found = bands_.find(call);
  if (found == bands_.end()) return false;
  if (band.empty()) return true;
  // One contact stored with "" is enough: a call with {"20M", ""} is also worked on "40M".
  for (const std::string& b : found->second)
    if (b.empty() || b == band) return true;
  return false;
}

namespace {

// "" when the contact has no fields or no BAND. Capitals matter because worked() compares bands
// exactly.
std::string bandOf(const ContactFields* fields) {
  const std::string* band = fields ? findField(*fields, "BAND") : nullptr;
  if (!band) return "";
  std::string upper = *band;
  for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return upper;
}

// Every contact of a data file with its companion's bands; the header record left out.
void addContacts(WorkedCalls& worked, RecordReader& reader, const std::filesystem::path& companion) {
  CompanionIndex extras(readCompanion(companion));
  LogRecord record;
  size_t place = 0;
  forEachRecord(reader, [&](const LogRecordView& view) {
    view.copyTo(record);
    // The header still uses up place 1, so the first contact after it asks the companion for place
    // 2.
    if (++place == 1 && record == headerRecord()) return;
    worked.add(record.call, bandOf(extras.fieldsFor(place, record)));
  });
}

int64_t sizeOf(const std::filesystem::path& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

}  // namespace

struct WorkedCallsCache {
  int callCount = -1;
  int64_t logSize = -1;
  WorkedCalls logged;
  WorkedCalls pending;
};

void refreshWorkedCalls(Station& station) {
  if (!station.workedCache) station.workedCache = std::make_shared<WorkedCallsCache>();
  WorkedCallsCache& cache = *station.workedCache;
  // Measured before the reading, so that a record appended meanwhile shows as a new size at the
  // next refresh.
  const int64_t logSize = sizeOf(station.file("log.dat"));
  if (cache.callCount != station.callList.callCount || cache.logSize != logSize) {
    cache.logged = WorkedCalls{};
    RecordReader log = openForReading(station.file("log.dat"));
    if (log.isOpen()) addContacts(cache.logged, log, station.file(kLogCompanionName));
    cache.callCount = station.callList.callCount;
    cache.logSize = logSize;
  }
  cache.pending = WorkedCalls{};
  RecordReader pending = openForReading(station.file("temp.dat"));
  if (pending.isOpen()) addContacts(cache.pending, pending, station.file(kPendingCompanionName));
}

bool workedBefore(const Station& station, const std::string& call, const std::string& band) {
  const WorkedCallsCache* cache = station.workedCache.get();
  return cache && (cache->logged.worked(call, band) || cache->pending.worked(call, band));
}

}  // namespace tavrin
