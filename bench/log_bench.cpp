// build/tavrin-bench log [--sizes 10000,100000,1000000] [--binary PATH]
//
// Lifetime logs of growing size, generated in a temporary folder.  The
// headline is the start-up the operator waits for: the real program started
// fresh on a pseudo-terminal in the folder, from the exec to the first
// screen (the main menu) shown, the median of several starts (startup_ms);
// and from the exec to the first key acted on, Enter and a call typed the
// moment the menu shows and keyboard mode open for it (answer_ms), which
// waits for the call list as well.  Beside them, in the process: reading
// the call list (call_list_ms), the duplicate check for a call not logged
// and for one logged last, one search-by-call pass and one state-totals pass
// (the real screens on the simulated console), and `wc -l` on the same file
// in the same run as the yardstick for a pass over it.  Peak memory is that
// of a fresh process that loads the largest log as start-up does.  Last,
// the notes search over one contact whose NOTES field is 100 MB long
// (log-notes: ...).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "benches.h"
#include "core/station.h"
#include "log/dupe_check.h"
#include "log/log_file.h"
#include "log/log_menu.h"
#include "core/config.h"
#include "platform/setup/sim_platform.h"
#include "terminal_program.h"

namespace tavrin::bench {

namespace {

constexpr const char* kLastCall = "ZZ9LAST";
constexpr const char* kStates[] = {"OH", "CA", "TX", "NY", "ENGLAND", "JAPAN", "FL", "?", "WA", "HW"};
constexpr int kRepeats = 5;  // each figure is the best of this many runs (the machine may be busy)

double millisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double bestOf(const std::function<void()>& run) {
  double best = 1e300;
  for (int i = 0; i < kRepeats; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, millisSince(start));
  }
  return best;
}

// A log of `records` records (header included) shaped like years of
// operating: calls worked again and again, states and DX, short notes.
std::filesystem::path writeLog(const std::filesystem::path& folder, long records) {
  std::filesystem::path path = folder / "log.dat";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  std::setvbuf(out, nullptr, _IOFBF, 1 << 20);
  appendLogRecord(out, headerRecord());
  uint64_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return seed >> 33;
  };
  char call[16], date[16], time[8];
  for (long i = 1; i < records; ++i) {
    uint64_t r = next();
    if (i == records - 1) {
      std::snprintf(call, sizeof call, "%s", kLastCall);
    } else {
      long station = static_cast<long>(r % static_cast<uint64_t>(records / 3 + 1));
      std::snprintf(call, sizeof call, "%c%ld%c%c%c", "KNW"[station % 3], station % 10, 'A' + static_cast<int>(station / 10 % 26),
                    'A' + static_cast<int>(station / 260 % 26), 'A' + static_cast<int>(station / 6760 % 26));
    }
    std::snprintf(date, sizeof date, "%02d-%02d-%02d", static_cast<int>(r % 12 + 1), static_cast<int>(r / 12 % 28 + 1),
                  static_cast<int>(r / 400 % 40 + 80) % 100);
    std::snprintf(time, sizeof time, "%02d:%02d", static_cast<int>(r / 7 % 24), static_cast<int>(r / 3 % 60));
    LogRecord record{call, "JOHN", "SPRINGFIELD", kStates[r % 10], date, time, "599", i % 4 ? "?" : "NICE QSO, 100 W"};
    appendLogRecord(out, record);
  }
  std::fclose(out);
  return path;
}

struct Station1 {
  SimPlatform sim;
  Station station{sim.console, *sim.devices};
  explicit Station1(const std::filesystem::path& folder) {
    station.folder = folder;
    loadStateTable(station);
  }
};

double wcMillis(const std::filesystem::path& path) {
  std::string command = "wc -l '";
  command.append(path.string()).append("' > /dev/null");
  return bestOf([&] {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "wc failed\n");
  });
}

// Peak resident memory of a fresh process that builds the call list from the log.
double peakMegabytesLoading(const std::filesystem::path& folder) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    {
      Station1 s(folder);
      buildCallList(s.station);
      struct rusage usage {};
      getrusage(RUSAGE_SELF, &usage);
      long kilobytes = usage.ru_maxrss;
      if (write(pipeEnds[1], &kilobytes, sizeof kilobytes) != sizeof kilobytes) _exit(1);
    }
    _exit(0);
  }
  close(pipeEnds[1]);
  long kilobytes = -1;
  if (read(pipeEnds[0], &kilobytes, sizeof kilobytes) != sizeof kilobytes) kilobytes = -1;
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return kilobytes < 0 ? -1 : kilobytes / 1024.0;
}

constexpr int kFreshStarts = 7;  // the median of this many starts of the program
constexpr int64_t kScreenTimeoutMicros = 30000000;

double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct FreshStarts {
  double firstScreenMs = -1;  // exec to the main menu on the screen
  double answerMs = -1;       // exec to keyboard mode open for a call typed at once
};

// Fresh starts of the program in the folder, in milliseconds (the median of
// several); -1 when the screen never came.
FreshStarts freshStarts(const std::filesystem::path& folder, const std::string& binary) {
  std::vector<double> starts, answers;
  for (int i = 0; i < kFreshStarts; ++i) {
    TerminalProgram program;
    TerminalProgram::Options options;
    options.binary = binary;
    options.folder = folder.string();
    std::string error;
    if (!program.start(options, error)) {
      std::fprintf(stderr, "log: %s\n", error.c_str());
      return {};
    }
    if (!program.waitForText("Working: NONE", kScreenTimeoutMicros)) {
      std::fprintf(stderr, "log: the main menu did not appear:\n%s\n", program.screenText().c_str());
      return {};
    }
    starts.push_back(static_cast<double>(program.foundMicros() - program.startedMicros()) / 1000.0);
    // The Working block is selected at start: a call entered there opens keyboard mode.
    program.type("\rK2XYZ\r");
    if (!program.waitForText("<F4> Call K2XYZ", kScreenTimeoutMicros)) {
      std::fprintf(stderr, "log: keyboard mode did not open:\n%s\n", program.screenText().c_str());
      return {};
    }
    answers.push_back(static_cast<double>(program.foundMicros() - program.startedMicros()) / 1000.0);
  }
  return {medianOf(starts), medianOf(answers)};
}

struct Figures {
  long records = 0;
  double megabytes = 0, callListMs = 0, dupeMissMs = 0, dupeHitMs = 0, searchMs = 0, totalsMs = 0, wcMs = 0;
  FreshStarts starts;
};

Figures measure(const std::filesystem::path& folder, long records, const std::string& binary) {
  Figures f;
  f.records = records;
  std::filesystem::path path = writeLog(folder, records);
  f.megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  Station1 s(folder);
  Station& station = s.station;

  f.callListMs = bestOf([&] { buildCallList(station); });

  auto check = [&](const char* call) {
    station.dupeCheckCall = call;
    station.dupeCheckPending = true;
    checkDuplicate(station);
  };
  f.dupeMissMs = bestOf([&] { check("NOT9LOGGED"); });
  f.dupeHitMs = bestOf([&] { check(kLastCall); });

  f.searchMs = bestOf([&] {
    std::string typed = kLastCall;
    s.sim.console.typeAfter(0, typed.append("\r"), 0);
    s.sim.console.keyAfter(0, "x");  // the pager
    searchByCall(station);
  });
  f.totalsMs = bestOf([&] {
    s.sim.console.keyAfter(0, "x");
    stateTotals(station);
  });
  f.wcMs = wcMillis(path);
  f.starts = freshStarts(folder, binary);
  return f;
}

// The notes search over one contact whose NOTES is a field of `megabytes` MB
// of one letter, looking for a text that nearly matches at every place (79
// of the letter, then another): one pass over the field, however long the
// text.  The best of a few runs, in milliseconds.
double hugeNotesSearchMillis(const std::filesystem::path& folder, int megabytes) {
  std::filesystem::path log = folder / "log.dat";
  {
    std::ofstream out(log, std::ios::binary);
    out << recordText(headerRecord());
    out << "K1BIG\r\nJOHN\r\nDAYTON\r\nOH\r\n01-02-25\r\n10:00\r\n599\r\n";
    const std::string block(1 << 20, 'A');
    for (int i = 0; i < megabytes; ++i) out << block;
    out << "\r\n";
  }
  Station1 s(folder);
  double best = 1e300;
  for (int i = 0; i < 3; ++i) {
    s.sim.console.typeAfter(0, std::string(79, 'a') + "b\r", 0);
    s.sim.console.keyAfter(0, "x");  // the pager
    auto start = std::chrono::steady_clock::now();
    searchNotes(s.station);
    best = std::min(best, millisSince(start));
  }
  std::filesystem::remove(log);
  return best;
}

std::string binaryFrom(const std::vector<std::string>& args) {
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--binary") return args[i + 1];
  return programBesideBench();
}

std::vector<long> sizesFrom(const std::vector<std::string>& args) {
  std::vector<long> sizes{10000, 100000, 1000000};
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != "--sizes") continue;
    sizes.clear();
    std::string list = args[i + 1];
    for (size_t start = 0; start < list.size();) {
      size_t comma = list.find(',', start);
      if (comma == std::string::npos) comma = list.size();
      sizes.push_back(std::atol(list.substr(start, comma - start).c_str()));
      start = comma + 1;
    }
  }
  return sizes;
}

}  // namespace

int runLogBench(const std::vector<std::string>& args) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-log-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  std::filesystem::path folder = pattern;
  std::string binary = binaryFrom(args);
  {
    // A calibrated station, so that the program goes straight to its menu.
    StationConfig config;
    config.myCall = "W1AW ";
    config.loopsPerSecond = 1000000;
    std::ofstream out(folder / "cw.dat", std::ios::binary);
    out << configFileText(config);
  }

  std::printf("program: %s\n", binary.c_str());
  std::printf("%10s %8s %11s %10s %9s %13s %13s %12s %12s %10s %10s %11s\n", "records", "MB", "startup_ms",
              "answer_ms", "wc_ms", "screen_vs_wc", "call_list_ms", "dupe_miss_ms", "dupe_hit_ms", "search_ms",
              "totals_ms", "pass_vs_wc");
  Figures last;
  for (long records : sizesFrom(args)) {
    if (records < 2) continue;
    last = measure(folder, records, binary);
    std::printf("%10ld %8.1f %11.1f %10.1f %9.1f %13.2f %13.1f %12.4f %12.1f %10.1f %10.1f %11.2f\n", last.records,
                last.megabytes, last.starts.firstScreenMs, last.starts.answerMs, last.wcMs,
                last.starts.firstScreenMs / last.wcMs, last.callListMs, last.dupeMissMs, last.dupeHitMs,
                last.searchMs, last.totalsMs, last.wcMs / last.searchMs);
    std::fflush(stdout);
  }
  double peak = peakMegabytesLoading(folder);
  const int fieldMegabytes = 100;
  double notesMs = hugeNotesSearchMillis(folder, fieldMegabytes);
  std::printf("log-notes: field_mb=%d text_len=80 search_ms=%.1f mb_per_s=%.0f\n", fieldMegabytes, notesMs,
              fieldMegabytes / (notesMs / 1000.0));
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  std::printf(
      "log: records=%ld startup_ms=%.1f wc_ms=%.1f first_screen_vs_wc=%.2f answer_ms=%.1f call_list_ms=%.1f "
      "dupe_miss_ms=%.4f search_ms=%.1f pass_vs_wc=%.2f peak_mb=%.1f\n",
      last.records, last.starts.firstScreenMs, last.wcMs, last.starts.firstScreenMs / last.wcMs, last.starts.answerMs,
      last.callListMs, last.dupeMissMs, last.searchMs, last.wcMs / last.searchMs, peak);
  return 0;
}

}  // namespace tavrin::bench
