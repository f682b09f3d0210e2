/*
 * Gathers calls from a log and a text list into one set and answers whether a call is in it. Both
 * loaders pass candidates through add, which trims, filters and uppercases them, so duplicates
 * merge. A log that fails partway leaves the calls already read in the set.
 */
#include "log/known_calls.h"

#include <cerrno>

#include "log/log_file.h"
#include "platform/files/plain_file.h"

namespace tavrin {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

void KnownCalls::add(std::string_view word) {
  word = trimmed(word);
  if (word.empty() || word.front() == '#' || word.size() > 20) return;
  std::string call(word);
  for (char& c : call) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  calls_.insert(std::move(call));
}

bool KnownCalls::addLog(const std::filesystem::path& logPath, std::string& problem) {
  std::error_code ec;
  // An error from this check also gives false, so it counts as a missing log.
  if (!std::filesystem::exists(logPath, ec)) return true;
  RecordReader reader = openForReading(logPath, kLargestLogFile, &problem);
  if (!reader.isOpen()) return false;
  const std::string header = headerRecord().call;
  while (hasDataLeft(reader)) {
    const LogRecord record = readLogRecord(reader);
    if (record.call != header) add(record.call);
  }
  if (reader.failed()) problem = "cannot be read to its end";
  return !reader.failed();
}

bool KnownCalls::addList(const std::string& path, std::string& problem) {
  PlainFile file = PlainFile::open(path, kLargestList);
  if (!file.isOpen()) {
    problem = file.problem();
    return false;
  }
  std::string bytes;
  if (!file.read(bytes, static_cast<size_t>(kLargestList))) {
    problem = "cannot be read";
    return false;
  }
  size_t start = 0;
  // The step past the last byte ends a line without a line feed: for A, line feed, B, i = 1 adds A
  // and i = 3 adds B.
  for (size_t i = 0; i <= bytes.size(); ++i)
    if (i == bytes.size() || bytes[i] == '\n') {
      add(std::string_view(bytes).substr(start, i - start));
      start = i + 1;
    }
  return true;
}

// Matches exactly, without trimming or case folding: k1abc misses a stored K1ABC.
bool KnownCalls::contains(std::string_view call) const { return calls_.count(std::string(call)) > 0; }

}  // namespace tavrin
