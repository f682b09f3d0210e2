#pragma once
// The calls the station already knows, for the skimmer: a call copied once
// is spotted at once when it is here.  Two sources: the calls of log.dat,
// and a list of active calls the operator names (TAVRIN_SCP), one call a
// line as the public super-check-partial file has them (lines starting
// with # are comments).  Both files are opened without waiting and read
// within bounds: a FIFO, a device or a huge file is told and skipped.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tavrin {

class KnownCalls {
 public:
  // The calls of the log at `logPath`; false with the reason when it cannot
  // be read (a missing log is no problem: there are no calls then).
  bool addLog(const std::filesystem::path& logPath, std::string& problem);
  // The calls of a one-call-a-line list; false with the reason.
  bool addList(const std::string& path, std::string& problem);
  bool contains(std::string_view call) const;
  size_t size() const { return calls_.size(); }

  // The longest list read (the public one is under a megabyte).
  static constexpr int64_t kLargestList = int64_t{64} << 20;

 private:
  void add(std::string_view word);
  std::unordered_set<std::string> calls_;
};

}  // namespace tavrin
