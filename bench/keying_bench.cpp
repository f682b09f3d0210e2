// build/tavrin-bench keying [--seconds N] [--spin MICROS] [--load]
//
// Keys a text of about a minute at 20, 40 and 60 WPM through the real send
// path on the machine's own clock, with the simulated port recording the
// monotonic time of every write.  Each mark and each space is compared with
// what the counts put there, taken from the same text keyed on the virtual
// clock.  --load keeps every core busy with a spinning thread meanwhile.

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "benches.h"
#include "core/station.h"
#include "cw/keying.h"
#include "cw/morse_table.h"
#include "cw/send_buffer.h"
#include "platform/realtime.h"
#include "platform/silent_tone.h"
#include "platform/sim_platform.h"
#include "platform/simulated_port.h"
#include "platform/system_clock.h"

namespace tavrin::bench {

namespace {

// A console with no terminal: no keys ever arrive, waits simply sleep.
class HeadlessConsole : public Console {
 public:
  explicit HeadlessConsole(Clock& clock) : Console(clock) {}
  void present() override {}

 protected:
  void takeInKeys(std::deque<std::string>&) override {}
  void waitForInput(int64_t deadlineMicros) override { clock().sleepUntil(deadlineMicros); }
  void ringBell() override {}
};

struct Options {
  double seconds = 60;
  int64_t spinMicros = kKeyingSpinMicros;
  bool load = false;
};

bool parseOptions(const std::vector<std::string>& args, Options& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--load") {
      options.load = true;
    } else if (args[i] == "--seconds" && i + 1 < args.size()) {
      options.seconds = std::atof(args[++i].c_str());
    } else if (args[i] == "--spin" && i + 1 < args.size()) {
      options.spinMicros = std::atoll(args[++i].c_str());
    } else {
      std::fprintf(stderr, "usage: tavrin-bench keying [--seconds N] [--spin MICROS] [--load]\n");
      return false;
    }
  }
  return options.seconds > 0 && options.spinMicros >= 0;
}

// The station as keyboard operating mode has it: keying in the bottom window.
void prepareStation(Station& station, float speedWpm) {
  loadMorseTable(station);
  station.config.loopsPerSecond = 1000000;
  station.config.speedWpm = speedWpm;
  station.config.weight = 1;
  station.config.sidetoneOn = 0;
  station.config.portAddress = 888;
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

int64_t threadCpuMicros() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

struct SpeedResult {
  float speedWpm = 0;
  size_t intervals = 0;
  double keyedSeconds = 0;
  double meanAbs = 0, p50 = 0, p99 = 0, max = 0;
  double driftMicros = 0;   // end of the last interval against the counts
  double cpuPercent = 0;    // of one core, per second of keying
  std::vector<double> absErrors;
};

double percentile(std::vector<double> sorted, double fraction) {
  if (sorted.empty()) return 0;
  size_t index = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size()))) ;
  if (index > 0) --index;
  return sorted[std::min(index, sorted.size() - 1)];
}

bool keyAtSpeed(float speedWpm, const Options& options, SpeedResult& result) {
  SystemClock clock;
  auto ownedPort = std::make_unique<SimulatedPort>(clock);
  SimulatedPort* port = ownedPort.get();
  Devices devices(clock, std::move(ownedPort), std::make_unique<SilentTone>());
  HeadlessConsole console(clock);
  Station station(console, devices);
  prepareStation(station, speedWpm);
  station.timer.setSpinMicros(options.spinMicros);

  std::string text = textLasting(station, options.seconds);
  std::vector<int64_t> ideal = idealWriteTimes(speedWpm, text);

  // A first pass with empty waits sizes the record of writes, so that no
  // allocation falls inside a mark of the measured pass.
  port->recordWrites(true);
  {
    StationConfig saved = station.config;
    station.config.loopsPerSecond = 1;
    computeTiming(station);
    station.sendBuffer = text;
    sendBufferedText(station);
    station.config = saved;
    computeTiming(station);
  }
  port->clearWrites();

  int64_t cpuStart = threadCpuMicros();
  int64_t wallStart = clock.monotonicMicros();
  station.sendBuffer = text;
  sendBufferedText(station);
  int64_t wallEnd = clock.monotonicMicros();
  int64_t cpuEnd = threadCpuMicros();

  const std::vector<PortWriteRecord>& writes = port->writes();
  if (writes.size() != ideal.size() || writes.size() < 2) {
    std::fprintf(stderr, "keying: %zu writes keyed, %zu expected\n", writes.size(), ideal.size());
    return false;
  }
  result.speedWpm = speedWpm;
  result.intervals = writes.size() - 1;
  double sum = 0;
  for (size_t i = 1; i < writes.size(); ++i) {
    int64_t actual = writes[i].micros - writes[i - 1].micros;
    int64_t wanted = ideal[i] - ideal[i - 1];
    double error = std::fabs(static_cast<double>(actual - wanted));
    result.absErrors.push_back(error);
    sum += error;
  }
  std::vector<double> sorted = result.absErrors;
  std::sort(sorted.begin(), sorted.end());
  result.meanAbs = sum / static_cast<double>(sorted.size());
  result.p50 = percentile(sorted, 0.50);
  result.p99 = percentile(sorted, 0.99);
  result.max = sorted.back();
  result.driftMicros = static_cast<double>((writes.back().micros - writes.front().micros) -
                                           (ideal.back() - ideal.front()));
  result.keyedSeconds = static_cast<double>(wallEnd - wallStart) / 1e6;
  result.cpuPercent = 100.0 * static_cast<double>(cpuEnd - cpuStart) / static_cast<double>(wallEnd - wallStart);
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

  // The load starts first, so that its threads keep ordinary scheduling
  // whatever the keying thread is granted below.
  BusyCores busy(options.load);
  std::string scheduling = enableRealtimeTiming();

  std::printf("keying benchmark: about %.0f s of text per speed, spin %lld us, %s\n", options.seconds,
              static_cast<long long>(options.spinMicros),
              options.load ? ("load: " + std::to_string(busy.count()) + " busy threads").c_str() : "no load");
  std::printf("timing: %s\n\n", scheduling.c_str());
  std::printf("%5s %9s %9s %10s %8s %8s %8s %8s %10s %8s\n", "WPM", "intervals", "seconds", "mean|e|us",
              "p50_us", "p99_us", "max_us", "drift_us", "cpu_ms/s", "cpu_%");

  std::vector<SpeedResult> results;
  std::vector<double> all;
  for (float speed : {20.0f, 40.0f, 60.0f}) {
    SpeedResult r;
    if (!keyAtSpeed(speed, options, r)) return 1;
    std::printf("%5.0f %9zu %9.1f %10.2f %8.0f %8.0f %8.0f %8.0f %10.3f %8.3f\n", r.speedWpm, r.intervals,
                r.keyedSeconds, r.meanAbs, r.p50, r.p99, r.max, r.driftMicros, r.cpuPercent * 10.0,
                r.cpuPercent);
    std::fflush(stdout);
    all.insert(all.end(), r.absErrors.begin(), r.absErrors.end());
    results.push_back(std::move(r));
  }
  std::sort(all.begin(), all.end());
  // The CPU figure is the one the target is set for: 20 WPM.
  std::printf("\nkeying: p50_us=%.0f p99_us=%.0f max_us=%.0f cpu_pct=%.3f\n", percentile(all, 0.50),
              percentile(all, 0.99), all.back(), results.front().cpuPercent);
  return 0;
}

}  // namespace tavrin::bench
