// build/tavrin-bench receive: the character error rate of the receiver over
// generated keyed streams, run on the simulated platform, with the classic
// decoding and the adaptive one side by side; every stream is also read pass
// by pass, and the classic texts must be the same.  On the machine's clock:
// the CPU time each decoding takes per second of signal.
//
//   --chars N    length of the test text (default 600)
//   --threads N  cases run side by side (default: up to 3)
//
// Or, to watch the receiver in the program itself, write a replay file for
// TAVRIN_RX and stop:
//   --write FILE [--text TEXT] [--wpm N] [--weight W] [--jitter UNITS] [--seed N]
//                [--overall N]   (Farnsworth: letter and word gaps of N WPM)

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <functional>
#include <deque>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "benches.h"
#include "core/port_init.h"
#include "core/station.h"
#include "cw/generate/signal_generator.h"
#include "cw/listen/reception/pass_receiver.h"
#include "cw/listen/reception/receiver.h"
#include "platform/lines/polled_receive_line.h"
#include "platform/setup/sim_platform.h"
#include "platform/sidetone/silent_tone.h"
#include "platform/time/system_clock.h"

namespace tavrin::bench {

namespace {

constexpr float kLoopsPerSecond = 1000000;
constexpr uint32_t kTextSeed = 5;

struct ReceiveCase {
  std::string group;  // the summary figure it counts towards ("" for none)
  float startWpm;
  float endWpm;
  float weight;
  double jitter;      // in units
  uint32_t seed;
  float overallWpm = 0;   // Farnsworth: the overall speed (0: standard spacing)
  bool handSent = false;  // dash, letter and word gap lengths drawn per character
  float stationWpm = 0;   // the receiver's speed setting (0: the start speed)
  bool passByPass = true; // also read pass by pass (the slow part of the run)
};

using ReceiveFunction = std::function<void(Station&, std::string&)>;

struct ReceiveResult {
  size_t errors = 0;
  size_t adaptiveErrors = 0;
  size_t referenceLength = 0;
  int64_t passes = 0;            // of signal, at 2.4 us each
  double waitingSeconds = 0;     // CPU time of this thread for each receiver
  double passByPassSeconds = 0;
  bool sameAsPassByPass = false;
  std::string received;
  double adaptiveSeconds = 0;
  std::string adaptiveReceived;
  double cerPercent() const { return referenceLength ? 100.0 * errors / referenceLength : 0; }
  double adaptiveCerPercent() const { return referenceLength ? 100.0 * adaptiveErrors / referenceLength : 0; }
};

std::vector<ReceiveCase> benchCases() {
  std::vector<ReceiveCase> cases;
  uint32_t seed = 100;
  for (double jitter : {0.0, 0.10, 0.20, 0.30}) {
    char group[8];
    std::snprintf(group, sizeof group, "j%d", static_cast<int>(jitter * 100 + 0.5));
    for (float wpm : {12.0f, 25.0f, 40.0f}) cases.push_back({group, wpm, wpm, 1.0f, jitter, seed++});
  }
  cases.push_back({"step", 15, 35, 1.0f, 0.0, seed++});
  cases.push_back({"step", 35, 15, 1.0f, 0.0, seed++});
  for (float weight : {0.7f, 1.3f}) {
    std::string group = weight < 1 ? "w07" : "w13";
    for (float wpm : {12.0f, 25.0f, 40.0f}) cases.push_back({group, wpm, wpm, weight, 0.0, seed++});
  }
  // The kinds the adaptive decoding is for; read by the waiting receivers only.
  for (float weight : {0.6f, 0.8f, 1.2f, 1.4f}) cases.push_back({"weight", 25, 25, weight, 0.0, seed++, 0, false, 0, false});
  // Character speed over overall speed; the station is set to the character speed.
  for (auto [character, overall] : {std::pair{18.0f, 10.0f}, {20.0f, 13.0f}, {25.0f, 15.0f}})
    cases.push_back({"farns", character, character, 1.0f, 0.0, seed++, overall, false, 0, false});
  cases.push_back({"hand", 20, 20, 1.0f, 0.15, seed++, 0, true, 0, false});
  cases.push_back({"cold", 40, 40, 1.0f, 0.05, seed++, 0, false, 20, false});
  return cases;
}

std::string withoutTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

double threadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

double processCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// One reception of the stream on a fresh simulated station: the text and the CPU time it took.
std::string receiveStream(const ReceiveCase& c, const std::vector<LineSegment>& stream, int64_t length,
                          const ReceiveFunction& receive, ReceiveDecoding decoding, double& cpuSeconds) {
  SimPlatform sim;
  Station station(sim.console, *sim.devices);
  station.config.speedWpm = c.stationWpm > 0 ? c.stationWpm : c.startWpm;
  station.receiveDecoding = decoding;
  station.config.loopsPerSecond = kLoopsPerSecond;
  initPort(station);
  station.console.setTextWindow(21, 25);
  sim.port->setReceiveScript(stream);
  sim.console.keyAt(sim.clock.monotonicMicros() + length + 1000, "q");
  std::string transcript;
  double started = threadCpuSeconds();
  receive(station, transcript);
  cpuSeconds = threadCpuSeconds() - started;
  return transcript;
}

ReceiveResult runCase(const ReceiveCase& c, const std::string& text) {
  KeyedStreamOptions options;
  options.text = text;
  options.startWpm = c.startWpm;
  options.endWpm = c.endWpm;
  options.weight = c.weight;
  options.jitter = c.jitter;
  options.seed = c.seed;
  options.overallWpm = c.overallWpm;
  if (c.handSent) {
    options.dashUnitsMin = 2.6;
    options.dashUnitsMax = 3.6;
    options.letterGapMin = 2.5;
    options.letterGapMax = 4.5;
    options.wordGapMin = 6;
    options.wordGapMax = 10;
  }
  std::vector<LineSegment> stream = generateKeyedStream(options);
  int64_t length = 0;
  for (const LineSegment& s : stream) length += s.durationMicros;

  ReceiveResult result;
  std::string transcript =
      receiveStream(c, stream, length, receiveMorseWithTranscript, ReceiveDecoding::CLASSIC, result.waitingSeconds);
  std::string passByPass = transcript;
  if (c.passByPass)
    passByPass =
        receiveStream(c, stream, length, receiveMorsePassByPass, ReceiveDecoding::CLASSIC, result.passByPassSeconds);
  std::string adaptive =
      receiveStream(c, stream, length, receiveMorseWithTranscript, ReceiveDecoding::ADAPTIVE, result.adaptiveSeconds);
  result.adaptiveReceived = withoutTrailingBlanks(adaptive);
  result.adaptiveErrors = editDistance(result.adaptiveReceived, text);
  result.sameAsPassByPass = transcript == passByPass;
  result.received = withoutTrailingBlanks(transcript);
  result.errors = editDistance(result.received, text);
  result.referenceLength = text.size();
  result.passes = length * 5 / 12;
  return result;
}

double groupAverage(const std::vector<ReceiveCase>& cases, const std::vector<ReceiveResult>& results,
                    const std::string& group, bool adaptive = false) {
  double sum = 0;
  int count = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].group != group) continue;
    sum += adaptive ? results[i].adaptiveCerPercent() : results[i].cerPercent();
    ++count;
  }
  return count ? sum / count : 0;
}

// The adaptive decoding's largest error rate over every case but the
// heaviest jitter.
double adaptiveWorst(const std::vector<ReceiveCase>& cases, const std::vector<ReceiveResult>& results) {
  double worst = 0;
  for (size_t i = 0; i < cases.size(); ++i)
    if (cases[i].group != "j30") worst = std::max(worst, results[i].adaptiveCerPercent());
  return worst;
}

// A console on the machine's clock whose only key arrives at a set time: what
// ends a reception paced by real time.
class KeyAtConsole : public Console {
 public:
  KeyAtConsole(Clock& clock, int64_t keyMicros) : Console(clock), keyMicros_(keyMicros) {}
  void present() override {}

 protected:
  void takeInKeys(std::deque<std::string>& queue) override {
    if (!sent_ && clock().monotonicMicros() >= keyMicros_) {
      queue.push_back("q");
      sent_ = true;
    }
  }
  void waitForInput(int64_t deadlineMicros) override { clock().sleepUntil(deadlineMicros); }
  void ringBell() override {}

 private:
  int64_t keyMicros_;
  bool sent_ = false;
};

struct RealPaceResult {
  double microsPerPass = 0;   // pass by pass only: the line reads made
  double cpuPercent = 0;      // process CPU time per second of signal
  bool decodedExactly = false;
};

// The simulated port with its line made live: the changes are found only by
// looking, as on a serial or parallel port, so the receiver wakes every few
// milliseconds instead of at each change.
class LivePort : public PortBackend {
 public:
  explicit LivePort(std::unique_ptr<SimulatedPort> port) : port_(std::move(port)) {}
  void writeRegister(int address, int value) override { port_->writeRegister(address, value); }
  int readRegister(int address) override { return port_->readRegister(address); }
  std::string describe() const override { return "live " + port_->describe(); }
  std::unique_ptr<LineChanges> openReceiveLine(Clock& clock, int address) override {
    return std::make_unique<UnannouncedLine>(port_->openReceiveLine(clock, address));
  }

 private:
  class UnannouncedLine : public LineChanges {
   public:
    explicit UnannouncedLine(std::unique_ptr<LineChanges> line) : line_(std::move(line)) {}
    std::optional<LineChange> changeAfter(int64_t afterMicros, int64_t& knownUntilMicros) override {
      return line_->changeAfter(afterMicros, knownUntilMicros);
    }

   private:
    std::unique_ptr<LineChanges> line_;
  };
  std::unique_ptr<SimulatedPort> port_;
};

// A receiver on the machine's own clock over the simulated line: the CPU it
// takes per second of signal, whether a clean signal still decodes and,
// pass by pass, whether the passes keep their 2.4 us.
RealPaceResult runOnRealClock(const std::string& text, float wpm, const ReceiveFunction& receive,
                              bool liveLine = false, ReceiveDecoding decoding = ReceiveDecoding::CLASSIC) {
  SystemClock clock;
  KeyedStreamOptions options;
  options.text = text;
  options.startWpm = options.endWpm = wpm;
  options.leadInSeconds = 0.05;
  std::vector<LineSegment> stream = generateKeyedStream(options);
  int64_t length = 0;
  for (const LineSegment& s : stream) length += s.durationMicros;

  auto port = std::make_unique<SimulatedPort>(clock);
  SimulatedPort& line = *port;
  std::unique_ptr<PortBackend> backend = std::move(port);
  if (liveLine) backend = std::make_unique<LivePort>(std::unique_ptr<SimulatedPort>(static_cast<SimulatedPort*>(backend.release())));
  Devices devices(clock, std::move(backend), std::make_unique<SilentTone>());
  KeyAtConsole console(clock, clock.monotonicMicros() + length + 20000);
  Station station(console, devices);
  station.config.speedWpm = wpm;
  station.config.loopsPerSecond = kLoopsPerSecond;
  station.receiveDecoding = decoding;
  initPort(station);
  line.setReceiveScript(stream);

  std::string transcript;
  int64_t started = clock.monotonicMicros();
  double cpuStarted = processCpuSeconds();
  receive(station, transcript);
  double cpu = processCpuSeconds() - cpuStarted;
  int64_t elapsed = clock.monotonicMicros() - started;

  RealPaceResult result;
  int passes = line.controlReads() - 1;
  result.microsPerPass = passes > 0 ? static_cast<double>(elapsed) / passes : 0;
  result.cpuPercent = 100.0 * cpu / (static_cast<double>(length) / 1e6);
  result.decodedExactly = withoutTrailingBlanks(transcript) == text;
  return result;
}

struct PollerResult {
  double pollsPerSecond = 0;
  double cpuPercent = 0;
  int64_t gapP50 = 0, gapP99 = 0, gapMax = 0;  // microseconds between reads
};

// The parallel port's poller on the machine's clock over a plain read, for a
// second: how often it reads, how far apart its reads fall (an edge is timed
// late by up to one gap), and what its thread costs.
PollerResult runPoller() {
  SystemClock clock;
  std::vector<int64_t> readTimes;
  readTimes.reserve(400000);
  double cpuStarted = processCpuSeconds();
  int64_t started = clock.monotonicMicros();
  {
    // The reads come from the poller's thread alone (and the opening from this one, before it starts).
    PolledReceiveLine line(clock, [&] {
      readTimes.push_back(clock.monotonicMicros());
      return 0;
    });
    clock.sleepUntil(started + 1000000);
  }
  PollerResult result;
  double seconds = static_cast<double>(clock.monotonicMicros() - started) / 1e6;
  result.cpuPercent = 100.0 * (processCpuSeconds() - cpuStarted) / seconds;
  result.pollsPerSecond = static_cast<double>(readTimes.size()) / seconds;
  std::vector<int64_t> gaps;
  for (size_t i = 1; i < readTimes.size(); ++i) gaps.push_back(readTimes[i] - readTimes[i - 1]);
  if (!gaps.empty()) {
    std::sort(gaps.begin(), gaps.end());
    result.gapP50 = gaps[gaps.size() / 2];
    result.gapP99 = gaps[gaps.size() * 99 / 100];
    result.gapMax = gaps.back();
  }
  return result;
}

int usage() {
  std::fprintf(stderr,
               "usage: tavrin-bench receive [--chars N] [--threads N]\n"
               "       tavrin-bench receive --write FILE [--text TEXT] [--wpm N] [--weight W] [--jitter UNITS] "
               "[--seed N] [--overall N]\n");
  return 2;
}

// Writes a replay file for TAVRIN_RX.
int writeReplayFile(const std::string& path, const KeyedStreamOptions& options) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "tavrin-bench: cannot write %s\n", path.c_str());
    return 1;
  }
  std::string lines = "# " + options.text + "\n" + receiveFileText(generateKeyedStream(options));
  bool written = std::fwrite(lines.data(), 1, lines.size(), out) == lines.size();
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "tavrin-bench: cannot write %s\n", path.c_str());
    return 1;
  }
  std::printf("%s: \"%s\" at %.0f WPM; play it with TAVRIN_RX=%s and F9 in keyboard mode\n", path.c_str(),
              options.text.c_str(), options.startWpm, path.c_str());
  return 0;
}

}  // namespace

int runReceiveBench(const std::vector<std::string>& args) {
  size_t chars = 600;
  unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 3u);
  std::string replayFile;
  KeyedStreamOptions replay;
  replay.text = "CQ CQ CQ DE W1AW W1AW K";
  replay.jitter = 0.05;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (i + 1 >= args.size()) return usage();
    const char* value = args[++i].c_str();
    if (option == "--chars") chars = std::strtoul(value, nullptr, 10);
    else if (option == "--threads") threads = std::max(1ul, std::strtoul(value, nullptr, 10));
    else if (option == "--write") replayFile = value;
    else if (option == "--text") replay.text = value;
    else if (option == "--wpm") replay.startWpm = replay.endWpm = std::clamp(std::strtof(value, nullptr), 5.0f, 60.0f);
    else if (option == "--weight") replay.weight = std::clamp(std::strtof(value, nullptr), 0.5f, 1.5f);
    else if (option == "--overall") replay.overallWpm = std::clamp(std::strtof(value, nullptr), 5.0f, 60.0f);
    else if (option == "--jitter") replay.jitter = std::clamp(std::strtod(value, nullptr), 0.0, 1.0);
    else if (option == "--seed") replay.seed = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
    else return usage();
  }
  if (!replayFile.empty()) {
    for (char& ch : replay.text) {
      unsigned char code = static_cast<unsigned char>(ch);
      ch = code < 32 ? ' ' : static_cast<char>(std::toupper(code));  // one text line in the file's comment
    }
    return writeReplayFile(replayFile, replay);
  }

  const std::string text = qsoText(kTextSeed, chars);
  const std::vector<ReceiveCase> cases = benchCases();
  std::vector<ReceiveResult> results(cases.size());

  auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < threads; ++w) {
    workers.emplace_back([&, w] {
      for (size_t i = w; i < cases.size(); i += threads) results[i] = runCase(cases[i], text);
    });
  }
  for (std::thread& t : workers) t.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  std::printf("Receiver over generated streams: %zu characters, loopsPerSecond %.0f, one pass 2.4 us\n",
              text.size(), kLoopsPerSecond);
  std::printf("%-6s %9s %7s %7s %8s %9s %8s %9s\n", "group", "wpm", "weight", "jitter", "classic", "cer_pct",
              "adaptive", "cer_pct");
  int64_t passes = 0, passByPassPasses = 0;
  double waitingSeconds = 0, passByPassSeconds = 0, adaptiveSeconds = 0;
  int differing = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const ReceiveCase& c = cases[i];
    char speed[32];
    if (c.overallWpm > 0) std::snprintf(speed, sizeof speed, "%.0f/%.0f", c.startWpm, c.overallWpm);
    else if (c.stationWpm > 0) std::snprintf(speed, sizeof speed, "%.0f(%.0f)", c.startWpm, c.stationWpm);
    else if (c.startWpm == c.endWpm) std::snprintf(speed, sizeof speed, "%.0f", c.startWpm);
    else std::snprintf(speed, sizeof speed, "%.0f->%.0f", c.startWpm, c.endWpm);
    std::printf("%-6s %9s %7.1f %6.0f%% %8zu %9.2f %8zu %9.2f%s\n", c.group.c_str(), speed, c.weight, c.jitter * 100,
                results[i].errors, results[i].cerPercent(), results[i].adaptiveErrors,
                results[i].adaptiveCerPercent(), results[i].adaptiveErrors > results[i].errors ? "  WORSE" : "");
    adaptiveSeconds += results[i].adaptiveSeconds;
    passes += results[i].passes;
    if (c.passByPass) passByPassPasses += results[i].passes;
    waitingSeconds += results[i].waitingSeconds;
    passByPassSeconds += results[i].passByPassSeconds;
    if (!results[i].sameAsPassByPass) ++differing;
  }
  std::printf("sent:     %s\n", text.substr(0, 76).c_str());
  for (size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].group != "w07" || cases[i].startWpm != 25) continue;
    std::printf("w07 @25:  %s\n", results[i].received.substr(0, 76).c_str());
    std::printf("adaptive: %s\n", results[i].adaptiveReceived.substr(0, 76).c_str());
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].group != "farns" || cases[i].startWpm != 18) continue;
    std::printf("18/10:    %s\n", results[i].received.substr(0, 76).c_str());
    std::printf("adaptive: %s\n", results[i].adaptiveReceived.substr(0, 76).c_str());
  }
  std::printf("%lld passes of signal in %.1f s on %u threads; CPU per pass: waiting %.3f ns, pass by pass %.1f ns, "
              "adaptive %.3f ns\n",
              static_cast<long long>(passes), seconds, threads,
              passes ? waitingSeconds * 1e9 / static_cast<double>(passes) : 0.0,
              passByPassPasses ? passByPassSeconds * 1e9 / static_cast<double>(passByPassPasses) : 0.0,
              passes ? adaptiveSeconds * 1e9 / static_cast<double>(passes) : 0.0);
  size_t checked = static_cast<size_t>(std::count_if(cases.begin(), cases.end(), [](const ReceiveCase& c) { return c.passByPass; }));
  std::printf("waiting receiver against pass by pass: %zu of %zu streams give the same text%s\n",
              checked - static_cast<size_t>(differing), checked, differing ? " (DIFFERENCES)" : "");
  const char* paceText = "PARIS PARIS PARIS";
  RealPaceResult pace = runOnRealClock(paceText, 40, receiveMorsePassByPass);
  std::printf("machine clock, \"%s\" at 40 WPM, pass by pass: %.3f us per pass (2.4 wanted), CPU %.1f%% of the signal's time, %s\n",
              paceText, pace.microsPerPass, pace.cpuPercent, pace.decodedExactly ? "decoded exactly" : "DECODED WITH ERRORS");
  RealPaceResult waiting = runOnRealClock(paceText, 40, receiveMorseWithTranscript);
  std::printf("machine clock, \"%s\" at 40 WPM, waiting: CPU %.2f%% of the signal's time, %s\n", paceText,
              waiting.cpuPercent, waiting.decodedExactly ? "decoded exactly" : "DECODED WITH ERRORS");
  RealPaceResult live = runOnRealClock(paceText, 40, receiveMorseWithTranscript, true);
  std::printf("machine clock, \"%s\" at 40 WPM, waiting, changes found only by looking (a live port): CPU %.2f%%, %s\n",
              paceText, live.cpuPercent, live.decodedExactly ? "decoded exactly" : "DECODED WITH ERRORS");
  PollerResult poller = runPoller();
  std::printf("parallel-port poller (every %lld us) over a plain read: %.0f reads a second, gaps p50/p99/max %lld/%lld/%lld us, "
              "CPU %.1f%% of a core\n",
              static_cast<long long>(PolledReceiveLine::kDefaultPeriodMicros), poller.pollsPerSecond,
              static_cast<long long>(poller.gapP50), static_cast<long long>(poller.gapP99),
              static_cast<long long>(poller.gapMax), poller.cpuPercent);
  RealPaceResult adaptivePace =
      runOnRealClock(paceText, 40, receiveMorseWithTranscript, false, ReceiveDecoding::ADAPTIVE);
  std::printf("machine clock, \"%s\" at 40 WPM, adaptive: CPU %.2f%% of the signal's time, %s\n", paceText,
              adaptivePace.cpuPercent, adaptivePace.decodedExactly ? "decoded exactly" : "DECODED WITH ERRORS");
  int worse = 0;
  for (size_t i = 0; i < cases.size(); ++i)
    if (results[i].adaptiveErrors > results[i].errors) ++worse;
  std::printf("adaptive worse than classic on %d of %zu streams\n", worse, cases.size());
  std::printf("receive: cer_pct_j20=%.2f cer_pct_step=%.2f cer_pct_w07=%.2f adaptive_worst_pct=%.2f "
              "adaptive_w07=%.2f adaptive_farns=%.2f adaptive_hand=%.2f adaptive_cold=%.2f "
              "classic_cpu_pct=%.2f classic_live_cpu_pct=%.2f adaptive_cpu_pct=%.2f classic_streams_differing=%d\n",
              groupAverage(cases, results, "j20"), groupAverage(cases, results, "step"),
              groupAverage(cases, results, "w07"), adaptiveWorst(cases, results),
              groupAverage(cases, results, "w07", true), groupAverage(cases, results, "farns", true),
              groupAverage(cases, results, "hand", true), groupAverage(cases, results, "cold", true),
              waiting.cpuPercent, live.cpuPercent, adaptivePace.cpuPercent, differing);
  return 0;
}

}  // namespace tavrin::bench
