// The key guard's time to safe: the real program on a pseudo-terminal keys a
// string of dashes and is killed with SIGKILL in the middle of one; the time
// from the kill to the key up and PTT off, as each kind of line shows it:
//   parport  the port trace (simulated port, PTT on data pin 3): the guard's
//            "888 0" and "PTT 0" lines
//   serial   DTR (key) and RTS (PTT) of one serial port (a pseudo-terminal
//            given modem lines, tests/tools/modem_lines.c)
//   rig      PTT of Hamlib's rigctld (dummy rig), asked over a connection of
//            the bench's own
// Ends with "guard: parport_p50_ms= parport_max_ms= serial_... rig_... runs=".

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "benches.h"
#include "core/config.h"
#include "support/rig_daemon.h"
#include "terminal_program.h"

namespace tavrin::bench {

namespace {

constexpr int64_t kScreenTimeoutMicros = 10000000;
constexpr int64_t kSafeTimeoutMicros = 5000000;

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The last value written to the data register (888), and whether the
// trace's last line is "PTT 0".
int lastDataValue(const std::string& trace, bool* pttOffLast) {
  int last = -1;
  std::istringstream lines(trace);
  std::string line;
  bool pttOff = false;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string seconds, address;
    int value = 0;
    if (!(fields >> seconds >> address >> value)) continue;
    pttOff = address == "PTT" && value == 0;
    if (address == "888") last = value;
  }
  if (pttOffLast) *pttOffLast = pttOff;
  return last;
}

int lastLineLevel(const std::string& log, const std::string& name) {
  size_t at = log.rfind(name + " ");
  return at == std::string::npos ? -1 : log[at + name.size() + 1] - '0';
}

struct Kind {
  const char* name;
  std::vector<std::pair<std::string, std::string>> environment;
  std::function<bool()> keyed;  // besides the key down in the trace
  std::function<bool()> safe;
};

// One run: keyed, killed, the milliseconds until safe; -1 on failure.
double timeToSafe(const std::string& binary, const Kind& kind, const std::filesystem::path& folder) {
  StationConfig config;
  config.myCall = "W1AW ";
  config.loopsPerSecond = 1000000;
  std::ofstream(folder / "cw.dat", std::ios::binary) << configFileText(config);
  std::filesystem::path trace = folder / "port.trace";
  TerminalProgram program;
  TerminalProgram::Options start;
  start.binary = binary;
  start.folder = folder.string();
  start.environment = {{"TAVRIN_PORT_TRACE", trace.string()}, {"TAVRIN_TONE", "none"}};
  for (const auto& setting : kind.environment) start.environment.push_back(setting);
  std::string error;
  if (!program.start(start, error) || !program.waitForText("Working: NONE", kScreenTimeoutMicros)) {
    std::fprintf(stderr, "guard: %s: the program did not start %s\n", kind.name, error.c_str());
    return -1;
  }
  if (std::string(kind.name) == "rig" && !program.waitForText("145.000.0", kScreenTimeoutMicros)) {
    std::fprintf(stderr, "guard: rig: rigctld not read\n");
    return -1;
  }
  program.type("\x1b[D");  // Left: the Keyboard block
  program.type("TTTTTTTTTTTTTTTTTTTTTTTTTTTTTT");
  int64_t giveUp = monotonicMicrosNow() + kScreenTimeoutMicros;
  while (!((lastDataValue(fileText(trace), nullptr) & 1) == 1 && kind.keyed())) {
    if (monotonicMicrosNow() > giveUp) {
      std::fprintf(stderr, "guard: %s: never keyed\n", kind.name);
      return -1;
    }
    program.pump(1000);
  }
  ::kill(program.pid(), SIGKILL);
  int64_t killed = monotonicMicrosNow();
  while (!kind.safe()) {
    if (monotonicMicrosNow() - killed > kSafeTimeoutMicros) {
      std::fprintf(stderr, "guard: %s: not safe after %lld ms\n", kind.name,
                   static_cast<long long>(kSafeTimeoutMicros / 1000));
      return -1;
    }
  }
  double millis = static_cast<double>(monotonicMicrosNow() - killed) / 1000.0;
  program.finish();
  return millis;
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  size_t at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[at];
}

}  // namespace

int runGuardBench(const std::vector<std::string>& args) {
  int runs = 50;
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--runs") runs = std::max(1, std::atoi(args[i + 1].c_str()));
  std::string binary = programBesideBench();
  std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-guard-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  std::filesystem::path folder = pattern;
  std::filesystem::path trace = folder / "port.trace", modemLog = folder / "modem.lines";

  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  std::string serialPath = master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : "";
  testing::Rigctld rigctld;
  bool haveRig = testing::toolFound("rigctld") && rigctld.start(testing::freeLoopbackPort());

  std::vector<Kind> kinds = {
      {"parport",
       {{"TAVRIN_PTT", "parport:3"}},
       [] { return true; },
       [&] {
         bool pttOff = false;
         return lastDataValue(fileText(trace), &pttOff) == 0 && pttOff;
       }},
      {"serial",
       {{"TAVRIN_PORT", "serial:" + serialPath},
        {"TAVRIN_PTT", "serial:" + serialPath + ":rts"},
        {"LD_PRELOAD", TAVRIN_MODEM_LINES},
        {"MODEM_LINES_LOG", modemLog.string()}},
       [&] {
         std::string log = fileText(modemLog);
         return lastLineLevel(log, "DTR") == 1 && lastLineLevel(log, "RTS") == 1;
       },
       [&] {
         std::string log = fileText(modemLog);
         return lastLineLevel(log, "DTR") == 0 && lastLineLevel(log, "RTS") == 0;
       }},
      {"rig",
       {{"TAVRIN_RIG", "rigctld:127.0.0.1:" + std::to_string(rigctld.port())}, {"TAVRIN_PTT", "rig"}},
       [&] { return rigctld.ptt() == 1; },
       [&] { return rigctld.ptt() == 0; }},
  };

  std::printf("%-8s %5s %8s %8s %8s\n", "line", "runs", "p50_ms", "p90_ms", "max_ms");
  std::string summary = "guard:";
  int status = 0;
  for (const Kind& kind : kinds) {
    std::vector<double> times;
    bool usable = std::string(kind.name) != "rig" || haveRig;
    for (int run = 0; usable && run < runs; ++run) {
      std::error_code ignored;
      std::filesystem::remove(trace, ignored);
      std::filesystem::remove(modemLog, ignored);
      double millis = timeToSafe(binary, kind, folder);
      if (millis < 0) {
        status = 1;
        break;
      }
      times.push_back(millis);
    }
    char figures[200];
    if (times.empty()) {
      std::printf("%-8s %5d %8s %8s %8s\n", kind.name, 0, "-", "-", "-");
      std::snprintf(figures, sizeof figures, " %s_p50_ms=none %s_max_ms=none", kind.name, kind.name);
    } else {
      double p50 = percentile(times, 0.5), p90 = percentile(times, 0.9), most = percentile(times, 1.0);
      std::printf("%-8s %5zu %8.2f %8.2f %8.2f\n", kind.name, times.size(), p50, p90, most);
      std::snprintf(figures, sizeof figures, " %s_p50_ms=%.2f %s_max_ms=%.2f", kind.name, p50, kind.name, most);
    }
    summary += figures;
  }
  if (master >= 0) ::close(master);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::printf("%s runs=%d\n", summary.c_str(), runs);
  return status;
}

}  // namespace tavrin::bench
