// build/tavrin-bench writes [--folder DIR] [--runs N]
//
// What it costs to write the log safely, on the disk of DIR (the current
// folder by default; a scratch folder is made inside it and removed): one
// capture (an append to temp.dat, flushed to the disk), one finished entry
// (the moving note, the appends to log.more and log.dat, temp.dat and
// temp.more replaced, the note removed, each on the disk), with a lifetime
// log of 100000 records and 20 entries pending, and the file calls each
// takes; the first entry after start-up apart (it counts the log's records).

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "benches.h"
#include "core/station.h"
#include "log/companion_file.h"
#include "log/entry_move.h"
#include "log/log_file.h"
#include "log/record_writer.h"
#include "platform/files/file_calls.h"
#include "platform/setup/sim_platform.h"

namespace tavrin::bench {

namespace {

// The machine's calls, counted.
class CountedFileCalls : public FileCalls {
 public:
  int calls = 0, syncs = 0;
  int open(const char* path, int flags, int mode) override { return ++calls, real_.open(path, flags, mode); }
  long write(int fd, const void* data, size_t size) override { return ++calls, real_.write(fd, data, size); }
  long readAt(int fd, void* data, size_t size, int64_t offset) override {
    return ++calls, real_.readAt(fd, data, size, offset);
  }
  int64_t size(int fd) override { return ++calls, real_.size(fd); }
  int truncate(int fd, int64_t size) override { return ++calls, real_.truncate(fd, size); }
  int sync(int fd) override { return ++calls, ++syncs, real_.sync(fd); }
  int close(int fd) override { return ++calls, real_.close(fd); }
  int rename(const char* from, const char* to) override { return ++calls, real_.rename(from, to); }
  int unlink(const char* path) override { return ++calls, real_.unlink(path); }
  int syncFolder(const char* path) override { return ++calls, ++syncs, real_.syncFolder(path); }
  int tryLock(int fd, bool exclusive) override { return ++calls, real_.tryLock(fd, exclusive); }
  void waitForLock() override { real_.waitForLock(); }
  int isStillAt(int fd, const char* path) override { return ++calls, real_.isStillAt(fd, path); }

 private:
  FileCalls& real_ = realFileCalls();
};

struct Figures {
  std::vector<double> millis;
  int calls = 0, syncs = 0;
  double median() {
    std::sort(millis.begin(), millis.end());
    return millis.empty() ? 0 : millis[millis.size() / 2];
  }
  double worst() const { return millis.empty() ? 0 : *std::max_element(millis.begin(), millis.end()); }
};

double millisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

LogRecord pendingEntry(int n) {
  return {"K" + std::to_string(n % 10) + "ABC", "?", "?", "?", "12-24-26", "10:15", "?", "?"};
}

}  // namespace

int runWritesBench(const std::vector<std::string>& args) {
  std::filesystem::path base = ".";
  int runs = 50;
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] == "--folder") base = args[i + 1];
    else if (args[i] == "--runs") runs = std::max(1, std::atoi(args[i + 1].c_str()));
  }
  if (args.size() % 2 != 0) {
    std::fprintf(stderr, "usage: tavrin-bench writes [--folder DIR] [--runs N]\n");
    return 2;
  }
  std::string pattern = (base / "tavrin-writes-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::fprintf(stderr, "tavrin-bench: cannot make a scratch folder in %s\n", base.c_str());
    return 1;
  }
  std::filesystem::path folder = pattern;

  SimPlatform sim;
  Station station(sim.console, *sim.devices);
  station.folder = folder;
  CountedFileCalls files;
  station.fileCalls = &files;

  std::string log = recordText(headerRecord());
  for (int i = 1; i < 100000; ++i)
    log += recordText({"W" + std::to_string(i % 997) + "XYZ", "JOHN", "DAYTON", "OH", "03-04-26", "14:05", "579", "?"});
  replaceFile(realFileCalls(), folder / "log.dat", log);

  Figures capture, finish;
  double firstEntryMillis = 0;
  const ContactFields kFields = {{"BAND", "20M"}, {"FREQ", "14.025"}, {"MODE", "CW"}, {"STATION_CALLSIGN", "W1AW"}};
  std::vector<LogRecord> pending;
  for (int i = 0; i < 20; ++i) pending.push_back(pendingEntry(i));
  for (int run = 0; run < runs; ++run) {
    replaceFile(realFileCalls(), folder / "temp.dat", recordsText(pending));
    files.calls = files.syncs = 0;
    auto start = std::chrono::steady_clock::now();
    appendToFile(files, folder / "temp.dat", recordText(pendingEntry(run)));
    capture.millis.push_back(millisSince(start));
    capture.calls = files.calls;
    capture.syncs = files.syncs;

    std::vector<LogRecord> now = readAllRecords(folder / "temp.dat");
    LogRecord accepted = now[0];
    accepted.name = "ANN";
    files.calls = files.syncs = 0;
    start = std::chrono::steady_clock::now();
    // Each entry with its band, frequency, mode and call: log.more is
    // appended and temp.more replaced in the same move.
    std::vector<ContactFields> fields(now.size(), kFields);
    if (moveEntryToLog(station, accepted, now, 1, fields) != 0) {
      std::fprintf(stderr, "tavrin-bench: the entry could not be moved\n");
      return 1;
    }
    // The first entry after start-up counts the log's records for its place in log.more.
    if (run == 0) firstEntryMillis = millisSince(start);
    finish.millis.push_back(millisSince(start));
    finish.calls = files.calls;
    finish.syncs = files.syncs;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);

  std::printf("%-16s %6s %10s %10s %11s %11s\n", "operation", "runs", "median_ms", "worst_ms", "file_calls",
              "disk_syncs");
  std::printf("%-16s %6d %10.3f %10.3f %11d %11d\n", "capture", runs, capture.median(), capture.worst(),
              capture.calls, capture.syncs);
  std::printf("%-16s %6d %10.3f %10.3f %11d %11d\n", "finished_entry", runs, finish.median(), finish.worst(),
              finish.calls, finish.syncs);
  std::printf("writes: capture_ms=%.3f finished_entry_ms=%.3f first_entry_ms=%.3f entry_syncs=%d folder=%s\n",
              capture.median(), finish.median(), firstEntryMillis, finish.syncs,
              std::filesystem::absolute(base).lexically_normal().c_str());
  return 0;
}

}  // namespace tavrin::bench
