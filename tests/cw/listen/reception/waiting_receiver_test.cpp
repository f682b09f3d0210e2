// The waiting receiver against the receiver that reads the line pass by
// pass: over generated streams (speeds, jitter, speed steps, weights, ports
// whose other bits read 1, levels the receiver does not expect, edges
// closer together than one pass) both must write exactly the same text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/port_init.h"
#include "core/station.h"
#include "cw/generate/signal_generator.h"
#include "cw/listen/decode/receive_passes.h"
#include "cw/listen/reception/pass_receiver.h"
#include "cw/listen/reception/receiver.h"
#include "platform/setup/sim_platform.h"

namespace tavrin {
namespace {

struct StreamCase {
  const char* name;
  float configuredWpm;
  float loopsPerSecond;
  int controlReading;           // the register's other bits
  std::vector<LineSegment> line;
  int idleLevel = -1;           // when set, replaces the level start-up derived
  int markLevel = -1;
};

int64_t lengthOf(const std::vector<LineSegment>& line) {
  int64_t total = 0;
  for (const LineSegment& s : line) total += s.durationMicros;
  return total;
}

// One reception on a fresh station; the key comes long after the line has
// gone quiet, when every decision is made.
std::string receiveOnce(const StreamCase& c, bool passByPass) {
  SimPlatform sim;
  Station station(sim.console, *sim.devices);
  station.config.speedWpm = c.configuredWpm;
  station.config.loopsPerSecond = c.loopsPerSecond;
  sim.port->setControlReading(c.controlReading);
  initPort(station);
  if (c.idleLevel >= 0) station.rxIdleLevel = c.idleLevel;
  if (c.markLevel >= 0) station.rxMarkLevel = c.markLevel;
  station.console.setTextWindow(21, 25);
  sim.port->setReceiveScript(c.line);
  sim.console.keyAt(sim.clock.monotonicMicros() + lengthOf(c.line) + 3000000, "q");
  std::string transcript;
  if (passByPass) receiveMorsePassByPass(station, transcript);
  else receiveMorseWithTranscript(station, transcript);
  return transcript;
}

std::vector<LineSegment> keyed(const char* text, float startWpm, float endWpm, float weight, double jitter,
                               uint32_t seed) {
  KeyedStreamOptions options;
  options.text = text;
  options.startWpm = startWpm;
  options.endWpm = endWpm;
  options.weight = weight;
  options.jitter = jitter;
  options.seed = seed;
  options.leadInSeconds = 0.05;
  return generateKeyedStream(options);
}

// Levels and lengths at random: many edges inside one pass, many at one
// pass apart, long marks and spaces between.
std::vector<LineSegment> scrambled(uint32_t seed, int segments, int64_t longestMicros) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int64_t> shortLength(0, 5);
  std::uniform_int_distribution<int64_t> longLength(1, longestMicros);
  std::vector<LineSegment> line;
  int level = 0;
  for (int i = 0; i < segments; ++i) {
    level ^= 1;
    line.push_back({level, kind(random) < 4 ? shortLength(random) : longLength(random)});
  }
  return line;
}

// A key held past the point where a single-precision count stops growing
// (2^24 passes, 40 s), then ordinary signs that the grown unit must judge.
std::vector<LineSegment> heldKey() {
  return segmentsOfPasses({{0, 10}, {1, 17000000}, {0, 50}, {1, 101}, {0, 2300000}, {1, 3000000}, {0, 5000000}});
}

const char* const kText = "CQ DE W1AW/P 599 TU 73 ?";

class WaitingReceiver : public ::testing::TestWithParam<StreamCase> {};

TEST_P(WaitingReceiver, WritesWhatThePassByPassReceiverWrites) {
  const StreamCase& c = GetParam();
  std::string reference = receiveOnce(c, true);

  EXPECT_EQ(receiveOnce(c, false), reference);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, WaitingReceiver,
    ::testing::Values(
        StreamCase{"Clean5Wpm", 5, 1000000, 0, keyed(kText, 5, 5, 1, 0, 1)},
        StreamCase{"Clean20Wpm", 20, 1000000, 0, keyed(kText, 20, 20, 1, 0, 2)},
        StreamCase{"Clean60Wpm", 60, 1000000, 0, keyed(kText, 60, 60, 1, 0, 3)},
        StreamCase{"Jitter10At25", 25, 1000000, 0, keyed(kText, 25, 25, 1, 0.10, 4)},
        StreamCase{"Jitter20At12", 12, 1000000, 0, keyed(kText, 12, 12, 1, 0.20, 5)},
        StreamCase{"Jitter30At40", 40, 1000000, 0, keyed(kText, 40, 40, 1, 0.30, 6)},
        StreamCase{"Jitter45At20", 20, 1000000, 0, keyed(kText, 20, 20, 1, 0.45, 7)},
        StreamCase{"StepUp15To35", 15, 1000000, 0, keyed(kText, 15, 35, 1, 0, 8)},
        StreamCase{"StepDown35To15", 35, 1000000, 0, keyed(kText, 35, 15, 1, 0, 9)},
        StreamCase{"StepUp10To50WithJitter", 10, 1000000, 0, keyed(kText, 10, 50, 1, 0.15, 10)},
        StreamCase{"Weight05", 25, 1000000, 0, keyed(kText, 25, 25, 0.5f, 0, 11)},
        StreamCase{"Weight07", 25, 1000000, 0, keyed(kText, 25, 25, 0.7f, 0, 12)},
        StreamCase{"Weight13", 25, 1000000, 0, keyed(kText, 25, 25, 1.3f, 0.1, 13)},
        StreamCase{"Weight15", 25, 1000000, 0, keyed(kText, 25, 25, 1.5f, 0, 14)},
        // A configured speed far from the sender's: the unit must travel.
        StreamCase{"ConfiguredSlowerThanSent", 8, 1000000, 0, keyed(kText, 30, 30, 1, 0.05, 15)},
        StreamCase{"UncalibratedLoops", 14, 6000, 0, keyed(kText, 14, 14, 1, 0.05, 16)},
        // Other bits reading 1: the pauses always run their full length.
        StreamCase{"OtherBitsSet", 20, 1000000, 0xFE, keyed(kText, 20, 20, 1, 0.1, 17)},
        StreamCase{"OtherBitsSetWeight07", 25, 1000000, 0xFE, keyed(kText, 25, 25, 0.7f, 0, 18)},
        // Levels the receiver does not expect: neither idle nor mark.
        StreamCase{"MarkLevelNeverRead", 20, 1000000, 0, keyed(kText, 20, 20, 1, 0, 19), 0, 3},
        StreamCase{"IdleLevelNeverRead", 20, 1000000, 0, keyed(kText, 20, 20, 1, 0, 20), 4, 1},
        StreamCase{"ScrambledShort", 20, 4000, 0, scrambled(21, 4000, 600)},
        StreamCase{"ScrambledLong", 20, 4000, 0xFE, scrambled(22, 2000, 4000)},
        StreamCase{"ScrambledUnitBelowTwo", 20, 40, 0xFE, scrambled(23, 2000, 40)},
        StreamCase{"HeldKeyPastTheCountLimit", 20, 4000, 0, heldKey()}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// A line that does not announce its changes (as a serial or parallel port
// does not): the receiver finds each one only when it looks again, a few
// milliseconds later, and must still decide exactly as pass by pass.
class UnannouncedPort : public PortBackend {
 public:
  explicit UnannouncedPort(Clock& clock) : port(clock) {}
  void writeRegister(int address, int value) override { port.writeRegister(address, value); }
  int readRegister(int address) override { return port.readRegister(address); }
  std::string describe() const override { return "unannounced"; }
  std::unique_ptr<LineChanges> openReceiveLine(Clock& clock, int address) override {
    struct Line : LineChanges {
      std::unique_ptr<LineChanges> scripted;
      std::optional<LineChange> changeAfter(int64_t afterMicros, int64_t& knownUntilMicros) override {
        return scripted->changeAfter(afterMicros, knownUntilMicros);
      }
    };
    auto line = std::make_unique<Line>();
    line->scripted = port.openReceiveLine(clock, address);
    return line;
  }
  SimulatedPort port;
};

TEST(WaitingReceiverOnALiveLine, WritesWhatThePassByPassReceiverWrites) {
  for (const StreamCase& c : {StreamCase{"Jitter20At40", 40, 1000000, 0, keyed(kText, 40, 40, 1, 0.2, 40)},
                              StreamCase{"Weight07At25", 25, 1000000, 0xFE, keyed(kText, 25, 25, 0.7f, 0, 41)}}) {
    SimClock clock;
    SimConsole console(clock);
    auto backend = std::make_unique<UnannouncedPort>(clock);
    UnannouncedPort& port = *backend;
    Devices devices(clock, std::move(backend), std::make_unique<RecordingTone>(clock));
    Station station(console, devices);
    station.config.speedWpm = c.configuredWpm;
    station.config.loopsPerSecond = c.loopsPerSecond;
    port.port.setControlReading(c.controlReading);
    initPort(station);
    console.setTextWindow(21, 25);
    port.port.setReceiveScript(c.line);
    console.keyAt(clock.monotonicMicros() + lengthOf(c.line) + 3000000, "q");
    std::string transcript;
    receiveMorseWithTranscript(station, transcript);
    EXPECT_EQ(transcript, receiveOnce(c, true)) << c.name;
  }
}

// A line known only up to a moment behind the clock, as a sound card that
// hands its samples over in bursts: a decision that falls due by the clock
// must wait for the line without the receiver looking at it over and over
// (on the virtual clock that would never end), and the text is the same.
class LaggingPort : public PortBackend {
 public:
  static constexpr int64_t kLagMicros = 20000;
  static constexpr int64_t kLookLimit = 1000000;

  explicit LaggingPort(Clock& clock) : port(clock) {}
  void writeRegister(int address, int value) override { port.writeRegister(address, value); }
  int readRegister(int address) override { return port.readRegister(address); }
  std::string describe() const override { return "lagging"; }
  std::unique_ptr<LineChanges> openReceiveLine(Clock& clock, int address) override {
    struct Line : LineChanges {
      Clock& clock;
      std::unique_ptr<LineChanges> scripted;
      int64_t& looks;
      Line(Clock& c, std::unique_ptr<LineChanges> s, int64_t& l) : clock(c), scripted(std::move(s)), looks(l) {}
      std::optional<LineChange> changeAfter(int64_t afterMicros, int64_t& knownUntilMicros) override {
        if (++looks > kLookLimit) throw std::runtime_error("the receiver looks at a lagging line over and over");
        std::optional<LineChange> change = scripted->changeAfter(afterMicros, knownUntilMicros);
        if (afterMicros == kBeforeAnyChange) return change;  // the opening
        knownUntilMicros = std::min(knownUntilMicros, clock.monotonicMicros() - kLagMicros);
        if (change && change->micros > knownUntilMicros) return std::nullopt;  // not handed over yet
        return change;
      }
    };
    return std::make_unique<Line>(clock, port.openReceiveLine(clock, address), looks);
  }
  SimulatedPort port;
  int64_t looks = 0;
};

TEST(WaitingReceiverOnALaggingLine, WaitsForTheLineAndWritesWhatThePassByPassReceiverWrites) {
  const StreamCase c{"Jitter10At25", 25, 1000000, 0, keyed(kText, 25, 25, 1, 0.1, 42)};
  SimClock clock;
  SimConsole console(clock);
  auto backend = std::make_unique<LaggingPort>(clock);
  LaggingPort& port = *backend;
  Devices devices(clock, std::move(backend), std::make_unique<RecordingTone>(clock));
  Station station(console, devices);
  station.config.speedWpm = c.configuredWpm;
  station.config.loopsPerSecond = c.loopsPerSecond;
  initPort(station);
  console.setTextWindow(21, 25);
  port.port.setReceiveScript(c.line);
  const int64_t listened = lengthOf(c.line) + 3000000;
  console.keyAt(clock.monotonicMicros() + listened, "q");
  std::string transcript;
  ASSERT_NO_THROW(receiveMorseWithTranscript(station, transcript));
  EXPECT_EQ(transcript, receiveOnce(c, true));
  // About one look a millisecond at the most, however the decisions fall.
  EXPECT_LT(port.looks, listened / 1000 * 2);
}

// F1 under the abort trap in the middle of a character: both receivers go
// on over the cleared window and finish the same text.
TEST(WaitingReceiverAbort, GoesOnAsThePassByPassReceiverDoes) {
  std::vector<std::string> texts;
  for (bool passByPass : {true, false}) {
    SimPlatform sim;
    Station station(sim.console, *sim.devices);
    station.config.speedWpm = 20;
    station.config.loopsPerSecond = 1000000;
    initPort(station);
    station.console.setTextWindow(21, 25);
    std::vector<LineSegment> line = keyed("PARIS PARIS", 20, 20, 1, 0.1, 30);
    sim.port->setReceiveScript(line);
    int aborts = 0;
    sim.console.abortKeyTrap(true);
    sim.console.setAbortRoutine([&] {
      ++aborts;
      sim.console.clearScreen(ClearScope::WINDOW);
    });
    int64_t start = sim.clock.monotonicMicros();
    sim.console.keyAt(start + lengthOf(line) / 3, extendedKey(scan::F1));
    sim.console.keyAt(start + lengthOf(line) + 2000000, "q");
    std::string transcript;
    if (passByPass) receiveMorsePassByPass(station, transcript);
    else receiveMorseWithTranscript(station, transcript);
    EXPECT_EQ(aborts, 1);
    texts.push_back(transcript);
  }
  EXPECT_EQ(texts[0], "PARIS PARIS ");
  EXPECT_EQ(texts[1], texts[0]);
}

}  // namespace
}  // namespace tavrin
