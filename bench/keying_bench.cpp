// build/tavrin-bench keying [--seconds N] [--speeds 5,10,20,40,60] [--load] [--unprivileged]
//                           [--listen] [--binary PATH] [--show-first]
//
// Keys a text through the path the operator gets: the real program, started
// fresh on a pseudo-terminal in a station folder, with the text typed in
// keyboard mode (so the screen is drawn and the console's own waits run), at
// 5, 10, 20, 40 and 60 WPM.  The key line's edges come from the program's
// port trace (TAVRIN_PORT_TRACE); each mark and each space is compared with
// what the counts put there, taken from the same text keyed on the virtual
// clock.  --load keeps every core busy with a spinning thread meanwhile;
// --unprivileged runs the program as an ordinary user (nobody when started
// by root), the way most operators run it.  --listen has the program listen
// all the time (TAVRIN_LISTEN=always) to a recording of another station
// playing as its receive line meanwhile (48 kHz, in noise), so that the
// decoding runs beside the keying.  --binary keys with another build
// of the program (an older one, to compare).  The intervals of the text's
// first character (its elements and the gap after it) are summed up apart
// as well, since start-up costs would show there first; --show-first prints
// them one by one.  --speeds keys at those speeds only.

#include <grp.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "benches.h"
#include "core/config.h"
#include "core/station.h"
#include "cw/generate/keyed_audio.h"
#include "cw/generate/signal_generator.h"
#include "cw/morse/morse_table.h"
#include "cw/send/keying.h"
#include "cw/send/send_buffer.h"
#include "platform/audio_in/sound_file.h"
#include "platform/setup/sim_platform.h"
#include "platform/time/realtime.h"
#include "terminal_program.h"

namespace tavrin::bench {

namespace {

constexpr int kKeyAddress = 888;
const std::vector<float> kSpeeds = {5, 10, 20, 40, 60};
constexpr int64_t kScreenTimeoutMicros = 20000000;

struct Options {
  double seconds = 30;
  bool load = false;
  bool unprivileged = false;
  bool showFirst = false;  // the first intervals of every speed on stderr
  bool listen = false;
  std::string binary;
  std::vector<float> speeds = kSpeeds;
};

bool parseOptions(const std::vector<std::string>& args, Options& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--load") {
      options.load = true;
    } else if (args[i] == "--unprivileged") {
      options.unprivileged = true;
    } else if (args[i] == "--listen") {
      options.listen = true;
    } else if (args[i] == "--seconds" && i + 1 < args.size()) {
      options.seconds = std::atof(args[++i].c_str());
    } else if (args[i] == "--binary" && i + 1 < args.size()) {
      options.binary = args[++i];
    } else if (args[i] == "--show-first") {
      options.showFirst = true;
    } else if (args[i] == "--speeds" && i + 1 < args.size()) {
      options.speeds.clear();
      std::stringstream list(args[++i]);
      for (std::string speed; std::getline(list, speed, ',');)
        if (std::atof(speed.c_str()) > 0) options.speeds.push_back(static_cast<float>(std::atof(speed.c_str())));
    } else {
      std::fprintf(stderr, "usage: tavrin-bench keying [--seconds N] [--speeds 5,10,20,40,60] [--load] [--unprivileged]\n"
                   "                           [--listen] [--binary PATH] [--show-first]\n");
      return false;
    }
  }
  if (options.binary.empty()) options.binary = programBesideBench();
  return options.seconds > 0 && !options.speeds.empty();
}

// The station as keyboard operating mode has it: keying in the bottom window.
void prepareStation(Station& station, float speedWpm) {
  loadMorseTable(station);
  station.config.loopsPerSecond = 1000000;
  station.config.speedWpm = speedWpm;
  station.config.weight = 1;
  station.config.sidetoneOn = 0;
  station.config.portAddress = kKeyAddress;
  station.console.setTextWindow(21, 25);
  computeTiming(station);
}

// Words of an ordinary contact, repeated until the text lasts `seconds` at
// the station's speed (weight 1).
std::string textLasting(const Station& station, double seconds) {
  static const char* const kWords[] = {"CQ", "DE", "W1AW", "K", "TNX", "FER", "CALL", "UR", "RST", "599",
                                       "NAME", "JOHN", "QTH", "BOSTON", "MA", "HW?", "\\AR", "73", "ES",
                                       "GUD", "DX", "\\KN", "QSL", "VIA", "BURO", "WX", "CLOUDY", "TEMP",
                                       "12C", "RIG", "100W", "ANT", "DIPOLE", "\\BK", "PSE", "QRS", "=",
                                       "/", "?", "."};
  double unitSeconds = station.timing.dotLoops / 1e6;
  std::string text;
  double units = 0;
  for (size_t i = 0; units * unitSeconds < seconds; ++i) {
    std::string word = std::string(kWords[i % (sizeof kWords / sizeof kWords[0])]) + " ";
    for (size_t j = 0; j < word.size(); ++j) {
      unsigned char c = static_cast<unsigned char>(word[j]);
      if (c == ' ') { units += 4; continue; }
      std::string pattern;
      if (c == '\\') {
        pattern = patternOf(station, word[j + 1]) + patternOf(station, word[j + 2]);
        j += 2;
      } else {
        pattern = patternOf(station, c);
      }
      for (char e : pattern) units += e == '.' ? 2 : 4;
      units += 3;
    }
    text += word;
  }
  return text;
}

// The elements the text's first character (or prosign) keys.
std::string firstPatternOf(const Station& station, const std::string& text) {
  if (text.size() >= 3 && text[0] == '\\') return patternOf(station, text[1]) + patternOf(station, text[2]);
  return text.empty() ? "" : patternOf(station, static_cast<unsigned char>(text[0]));
}

// The write times the counts give: the same text on the virtual clock.
std::vector<int64_t> idealWriteTimes(float speedWpm, const std::string& text) {
  SimPlatform sim;
  Station station(sim.console, *sim.devices);
  prepareStation(station, speedWpm);
  station.sendBuffer = text;
  sendBufferedText(station);
  std::vector<int64_t> times;
  for (const PortWriteRecord& w : sim.port->writes()) times.push_back(w.micros);
  return times;
}

// Another station's contact at 25 WPM in noise (10 dB SNR), at 48 kHz,
// lasting at least `seconds`: what the listening decodes meanwhile.
bool writeOtherStation(const std::filesystem::path& path, double seconds) {
  KeyedStreamOptions stream;
  stream.text = qsoText(7, static_cast<size_t>(seconds * 2.2) + 20);
  stream.startWpm = stream.endWpm = 25;
  KeyedAudioOptions audio;
  audio.sampleRate = 48000;
  audio.pitchHz = 700;
  audio.noise = true;
  audio.snrDb = 10;
  std::string error;
  if (writeWaveFile(path.string(), renderKeyedAudio(generateKeyedStream(stream), audio), 48000, error)) return true;
  std::fprintf(stderr, "keying: %s\n", error.c_str());
  return false;
}

struct SpeedResult {
  float speedWpm = 0;
  size_t intervals = 0;
  double keyedSeconds = 0;
  double meanAbs = 0, p50 = 0, p99 = 0, max = 0;
  double firstCharP99 = 0;  // over the intervals of the text's first character and the gap after it
  double restP99 = 0;       // over the intervals after those
  double driftMicros = 0;   // end of the last interval against the counts
  double cpuPercent = 0;    // of one core, per second of keying
  std::vector<double> absErrors;
  size_t firstCharIntervals = 0;  // how many of absErrors, from the start, belong to the first character
};

double percentile(std::vector<double> sorted, double fraction) {
  if (sorted.empty()) return 0;
  size_t index = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
  if (index > 0) --index;
  return sorted[std::min(index, sorted.size() - 1)];
}

// The key line's writes in a port trace ("<seconds>.<micros> <address> <value>"),
// as whole microseconds.
std::vector<int64_t> keyLineWriteTimes(const std::filesystem::path& trace) {
  std::vector<int64_t> times;
  std::ifstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    long long seconds = 0, micros = 0;
    int address = 0, value = 0;
    if (std::sscanf(line.c_str(), "%lld.%lld %d %d", &seconds, &micros, &address, &value) == 4 &&
        address == kKeyAddress)
      times.push_back(seconds * 1000000 + micros);
  }
  return times;
}

// What the program's keying thread runs with, read from the outside.
std::string schedulingOf(pid_t pid) {
  int policy = sched_getscheduler(pid);
  sched_param param{};
  sched_getparam(pid, &param);
  std::string text;
  switch (policy & ~SCHED_RESET_ON_FORK) {
    case SCHED_FIFO: text = "SCHED_FIFO priority " + std::to_string(param.sched_priority); break;
    case SCHED_RR: text = "SCHED_RR priority " + std::to_string(param.sched_priority); break;
    default: {
      text = "normal scheduling";
      std::ifstream sched("/proc/" + std::to_string(pid) + "/sched");
      for (std::string line; std::getline(sched, line);) {
        long long nanos = 0;
        if (line.rfind("se.slice", 0) == 0 && std::sscanf(line.c_str(), "se.slice : %lld", &nanos) == 1) {
          char slice[64];
          std::snprintf(slice, sizeof slice, " with a %.1f ms slice", nanos / 1e6);
          text += slice;
        }
      }
      break;
    }
  }
  std::ifstream slack("/proc/" + std::to_string(pid) + "/timerslack_ns");
  long long nanos = -1;
  if (slack >> nanos) text += ", timer slack " + std::to_string(nanos) + " ns";
  return text;
}

// What the program's own request for real-time timing gets as this user,
// with the reasons for any refusal: asked in a child that takes the same
// user, since the request changes the asking thread.
std::string requestedTimingAs(const OrdinaryUser* runAs) {
  int ends[2];
  if (::pipe(ends) != 0) return "unknown";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    if (runAs && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(runAs->gid) != 0 || ::setuid(runAs->uid) != 0))
      ::_exit(1);
    std::string text = enableRealtimeTiming();
    ssize_t ignored = ::write(ends[1], text.data(), text.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string text;
  char buffer[512];
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
  ::close(ends[0]);
  ::waitpid(child, nullptr, 0);
  return text.empty() ? "unknown" : text;
}

struct Run {
  const Options& options;
  const OrdinaryUser* runAs;
  std::string scheduling;  // of the first program started
};

bool keyAtSpeed(float speedWpm, Run& run, SpeedResult& result) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-keying-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return false;
  }
  std::filesystem::path folder = pattern;
  struct Cleanup {
    std::filesystem::path folder;
    ~Cleanup() {
      std::error_code error;
      std::filesystem::remove_all(folder, error);
    }
  } cleanup{folder};

  StationConfig config;
  config.myCall = "W1AW ";
  config.speedWpm = speedWpm;
  config.loopsPerSecond = 1000000;  // one wait step per microsecond: no calibration
  {
    std::ofstream out(folder / "cw.dat", std::ios::binary);
    out << configFileText(config);
  }
  if (run.runAs) {
    // The ordinary user writes the log, the trace and the settings here.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (::chown(entry.path().c_str(), run.runAs->uid, run.runAs->gid) != 0) std::perror("chown");
    if (::chown(folder.c_str(), run.runAs->uid, run.runAs->gid) != 0) std::perror("chown");
  }
  std::filesystem::path trace = folder / "port.trace";

  std::string text;
  std::vector<int64_t> ideal;
  {
    SimPlatform sim;
    Station station(sim.console, *sim.devices);
    prepareStation(station, speedWpm);
    text = textLasting(station, run.options.seconds);
    ideal = idealWriteTimes(speedWpm, text);
    // Each element is a mark and the space after it: the last space runs on
    // to the second character's first key-down.
    result.firstCharIntervals = 2 * firstPatternOf(station, text).size();
  }

  TerminalProgram program;
  TerminalProgram::Options start;
  start.binary = run.options.binary;
  start.folder = folder.string();
  start.environment = {{"TAVRIN_PORT_TRACE", trace.string()}, {"TAVRIN_TONE", "none"}, {"TAVRIN_PORT", "sim"}};
  if (run.options.listen) {
    // The recording plays from keyboard mode's start, through the typing.
    std::filesystem::path recording = folder / "other-station.wav";
    if (!writeOtherStation(recording, 3 * run.options.seconds + 20)) return false;
    if (run.runAs && ::chown(recording.c_str(), run.runAs->uid, run.runAs->gid) != 0) std::perror("chown");
    start.environment.push_back({"TAVRIN_RX", recording.string()});
    start.environment.push_back({"TAVRIN_LISTEN", "always"});
  }
  start.runAs = run.runAs;
  std::string error;
  if (!program.start(start, error)) {
    std::fprintf(stderr, "keying: %s\n", error.c_str());
    return false;
  }
  if (!program.waitForText("Working: NONE", kScreenTimeoutMicros)) {
    std::fprintf(stderr, "keying: the main menu did not appear:\n%s\n", program.screenText().c_str());
    return false;
  }
  // The Working block is selected at start: a call entered there opens keyboard mode.
  program.type("\rK2XYZ\r");
  if (!program.waitForText("<F4> Call K2XYZ", kScreenTimeoutMicros)) {
    std::fprintf(stderr, "keying: keyboard mode did not open:\n%s\n", program.screenText().c_str());
    return false;
  }
  if (run.scheduling.empty()) run.scheduling = schedulingOf(program.pid());
  size_t before = keyLineWriteTimes(trace).size();

  int64_t cpuStart = program.cpuMicros();
  int64_t wallStart = monotonicMicrosNow();
  program.type(text);
  int64_t limit = wallStart + static_cast<int64_t>(run.options.seconds * 3e6) + 20000000;
  std::vector<int64_t> times;
  int64_t lastCheck = 0;
  for (;;) {
    program.pump(20000);
    int64_t now = monotonicMicrosNow();
    if (now - lastCheck < 100000) continue;
    lastCheck = now;
    times = keyLineWriteTimes(trace);
    if (times.size() >= before + ideal.size() || now > limit) break;
  }
  int64_t wallEnd = monotonicMicrosNow();
  int64_t cpuEnd = program.cpuMicros();
  program.finish();

  if (times.size() < before + ideal.size() || ideal.size() < 2) {
    std::fprintf(stderr, "keying: %zu writes keyed, %zu expected\n", times.size() - before, ideal.size());
    return false;
  }
  std::vector<int64_t> writes(times.begin() + static_cast<long>(before),
                              times.begin() + static_cast<long>(before + ideal.size()));
  result.speedWpm = speedWpm;
  result.intervals = writes.size() - 1;
  double sum = 0;
  for (size_t i = 1; i < writes.size(); ++i) {
    int64_t actual = writes[i] - writes[i - 1];
    int64_t wanted = ideal[i] - ideal[i - 1];
    double e = std::fabs(static_cast<double>(actual - wanted));
    result.absErrors.push_back(e);
    sum += e;
  }
  std::vector<double> sorted = result.absErrors;
  std::sort(sorted.begin(), sorted.end());
  size_t firstCount = std::min(result.firstCharIntervals, result.absErrors.size());
  std::vector<double> first(result.absErrors.begin(), result.absErrors.begin() + static_cast<long>(firstCount));
  std::vector<double> rest(result.absErrors.begin() + static_cast<long>(firstCount), result.absErrors.end());
  std::sort(first.begin(), first.end());
  std::sort(rest.begin(), rest.end());
  result.firstCharP99 = percentile(first, 0.99);
  result.restP99 = percentile(rest, 0.99);
  if (run.options.showFirst) {
    std::fprintf(stderr, "%.0f WPM, the first intervals off by (us):", speedWpm);
    for (size_t i = 0; i < firstCount + 4 && i < result.absErrors.size(); ++i)
      std::fprintf(stderr, " %.0f", result.absErrors[i]);
    std::fprintf(stderr, "\n");
  }
  result.meanAbs = sum / static_cast<double>(sorted.size());
  result.p50 = percentile(sorted, 0.50);
  result.p99 = percentile(sorted, 0.99);
  result.max = sorted.back();
  result.driftMicros = static_cast<double>((writes.back() - writes.front()) - (ideal.back() - ideal.front()));
  result.keyedSeconds = static_cast<double>(writes.back() - writes.front()) / 1e6;
  result.cpuPercent = cpuStart < 0 || cpuEnd < 0 ? -1
                      : 100.0 * static_cast<double>(cpuEnd - cpuStart) / static_cast<double>(wallEnd - wallStart);
  return true;
}

// One spinning thread per core, for the length of the run.
class BusyCores {
 public:
  explicit BusyCores(bool on) {
    if (!on) return;
    unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
      threads_.emplace_back([this] {
        volatile uint64_t sink = 0;
        while (!stop_.load(std::memory_order_relaxed)) sink = sink + 1;
      });
  }
  ~BusyCores() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }
  size_t count() const { return threads_.size(); }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace

int runKeyingBench(const std::vector<std::string>& args) {
  Options options;
  if (!parseOptions(args, options)) return 2;

  OrdinaryUser user;
  const OrdinaryUser* runAs = nullptr;
  std::string who;
  if (options.unprivileged && ::geteuid() == 0) {
    if (!findOrdinaryUser(user)) {
      std::fprintf(stderr, "keying: no ordinary user to run as\n");
      return 1;
    }
    runAs = &user;
    who = "user " + user.name + " (dropped from root)";
  } else {
    who = ::geteuid() == 0 ? "user root" : "user " + std::to_string(::geteuid()) + " (as is)";
  }

  BusyCores busy(options.load);
  Run run{options, runAs, ""};
  std::vector<SpeedResult> results;
  std::vector<double> all, firstAll, restAll;
  bool headed = false;
  for (float speed : options.speeds) {
    SpeedResult r;
    if (!keyAtSpeed(speed, run, r)) return 1;
    if (!headed) {
      std::printf("keying benchmark: the program on a terminal, typed text of about %.0f s per speed, %s\n",
                  options.seconds,
                  options.load ? ("load: " + std::to_string(busy.count()) + " busy threads").c_str() : "no load");
      std::printf("program: %s, %s\n", options.binary.c_str(), who.c_str());
      if (options.listen)
        std::printf("listening: TAVRIN_LISTEN=always, another station's 25 WPM contact playing (48 kHz, 10 dB SNR)\n");
      std::printf("timing: %s (in force in the program)\n", run.scheduling.c_str());
      std::printf("asked: %s\n\n", requestedTimingAs(runAs).c_str());
      std::printf("%5s %9s %9s %10s %8s %8s %8s %8s %10s %8s %14s %12s\n", "WPM", "intervals", "seconds",
                  "mean|e|us", "p50_us", "p99_us", "max_us", "drift_us", "cpu_ms/s", "cpu_%", "first_char_us",
                  "rest_p99_us");
      headed = true;
    }
    std::printf("%5.0f %9zu %9.1f %10.2f %8.0f %8.0f %8.0f %8.0f %10.3f %8.3f %14.0f %12.0f\n", r.speedWpm,
                r.intervals, r.keyedSeconds, r.meanAbs, r.p50, r.p99, r.max, r.driftMicros, r.cpuPercent * 10.0,
                r.cpuPercent, r.firstCharP99, r.restP99);
    std::fflush(stdout);
    all.insert(all.end(), r.absErrors.begin(), r.absErrors.end());
    size_t firstCount = std::min(r.firstCharIntervals, r.absErrors.size());
    firstAll.insert(firstAll.end(), r.absErrors.begin(), r.absErrors.begin() + static_cast<long>(firstCount));
    restAll.insert(restAll.end(), r.absErrors.begin() + static_cast<long>(firstCount), r.absErrors.end());
    results.push_back(std::move(r));
  }
  std::sort(all.begin(), all.end());
  std::sort(firstAll.begin(), firstAll.end());
  std::sort(restAll.begin(), restAll.end());
  // The CPU figure is the one the aim is set for: 20 WPM.
  double cpuAt20 = 0;
  for (const SpeedResult& r : results)
    if (r.speedWpm == 20) cpuAt20 = r.cpuPercent;
  std::printf("\nkeying: p50_us=%.0f p99_us=%.0f max_us=%.0f first_char_p99_us=%.0f rest_p99_us=%.0f cpu_pct=%.3f%s\n",
              percentile(all, 0.50), percentile(all, 0.99), all.back(), percentile(firstAll, 0.99),
              percentile(restAll, 0.99), cpuAt20, options.listen ? " listen=always" : "");
  return 0;
}

}  // namespace tavrin::bench
