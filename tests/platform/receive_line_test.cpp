// The receive line as changes with their times: the simulated port's script,
// the change log that live watchers fill, and the poller over a plain read.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/ports/devices.h"
#include "platform/lines/line_change_log.h"
#include "platform/lines/polled_receive_line.h"
#include "platform/sidetone/silent_tone.h"
#include "platform/setup/sim_platform.h"
#include "platform/time/system_clock.h"

namespace tavrin {
namespace {

constexpr int kControl = 888 + 2;

// The reading the changes give for a moment: the last change at or before it.
int readingAt(const std::vector<LineChange>& changes, int64_t micros) {
  int reading = -1;
  for (const LineChange& c : changes)
    if (c.micros <= micros) reading = c.reading;
  return reading;
}

// Every change of a line from its opening on, as known ahead.
std::vector<LineChange> scheduledChanges(LineChanges& line) {
  std::vector<LineChange> changes;
  int64_t after = LineChanges::kBeforeAnyChange;
  for (;;) {
    int64_t next = line.nextScheduledChange(after);
    if (next == LineChanges::kNoChangeKnown) return changes;
    changes.push_back({next, -1});
    after = next;
  }
}

struct ScriptCase {
  const char* name;
  int controlReading;
  std::vector<LineSegment> script;
};

class ScriptedLine : public ::testing::TestWithParam<ScriptCase> {};

// Read at every microsecond, the register and the changes agree, and the
// changes are known ahead exactly where they come.
TEST_P(ScriptedLine, ChangesGiveWhatTheRegisterReads) {
  const ScriptCase& c = GetParam();
  SimPlatform sim;
  sim.port->setControlReading(c.controlReading);
  sim.devices->portRead(kControl);  // start-up's own reading
  sim.port->setReceiveScript(c.script);
  std::unique_ptr<LineChanges> line = sim.devices->openReceiveLine(kControl);
  int64_t opened = sim.clock.monotonicMicros();
  std::vector<LineChange> ahead = scheduledChanges(*line);
  ASSERT_FALSE(ahead.empty());
  EXPECT_EQ(ahead.front().micros, opened);

  std::vector<LineChange> seen;
  int64_t after = LineChanges::kBeforeAnyChange;
  int64_t total = 0;
  for (const LineSegment& s : c.script) total += s.durationMicros;
  for (int64_t t = opened; t <= opened + total + 5; ++t) {
    sim.clock.sleepUntil(t);
    int64_t known = 0;
    while (std::optional<LineChange> change = line->changeAfter(after, known)) {
      EXPECT_LE(change->micros, t);
      if (!seen.empty()) {
        EXPECT_NE(change->reading, seen.back().reading);
      }
      seen.push_back(*change);
      after = change->micros;
    }
    EXPECT_EQ(known, t);
    ASSERT_EQ(readingAt(seen, t), sim.devices->portRead(kControl)) << "at " << t - opened;
  }
  ASSERT_EQ(seen.size(), ahead.size());
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].micros, ahead[i].micros) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptedLine,
    ::testing::Values(ScriptCase{"MarksAndSpaces", 0, {{0, 30}, {1, 20}, {0, 7}, {1, 1}, {0, 40}}},
                      ScriptCase{"StartsWithAMark", 0, {{1, 25}, {0, 10}, {1, 5}}},
                      // Segments of the same level in a row, and empty ones, are no changes.
                      ScriptCase{"RepeatsAndEmptySegments", 0,
                                 {{0, 10}, {0, 10}, {1, 0}, {1, 15}, {0, 0}, {1, 3}, {0, 12}}},
                      ScriptCase{"OtherBitsSet", 0xFE, {{0, 10}, {1, 20}, {0, 10}, {1, 4}}},
                      ScriptCase{"NoScript", 0x04, {}}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

TEST(ScriptedLineOpening, IsOneControlRead) {
  SimPlatform sim;
  sim.devices->portRead(kControl);
  sim.port->setReceiveScript({{1, 100}});
  std::unique_ptr<LineChanges> line = sim.devices->openReceiveLine(kControl);
  EXPECT_EQ(sim.port->controlReads(), 2);
  int64_t known = 0;
  std::optional<LineChange> opening = line->changeAfter(LineChanges::kBeforeAnyChange, known);
  ASSERT_TRUE(opening);
  EXPECT_EQ(*opening, (LineChange{sim.clock.monotonicMicros(), 1}));
  // The end of the mark lies ahead: known, but not yet happened.
  EXPECT_FALSE(line->changeAfter(opening->micros, known));
  EXPECT_EQ(line->nextScheduledChange(opening->micros), opening->micros + 100);
}

// What a watcher thread samples: changes at the moment of the sample that
// found them, one moment each, never earlier than what a query was told.
TEST(LineChangeLog, KeepsChangesInTheOrderQueriesCanTrust) {
  SimClock clock;
  LineChangeLog log(clock);
  int64_t t0 = clock.monotonicMicros();
  int reading = 0;
  auto read = [&] { return reading; };
  log.sample(read);  // the opening
  clock.advance(5);
  log.sample(read);  // no change
  int64_t known = 0;
  EXPECT_EQ(log.changeAfter(LineChanges::kBeforeAnyChange, known), (LineChange{t0, 0}));
  EXPECT_EQ(known, t0 + 5);
  EXPECT_FALSE(log.changeAfter(t0, known));

  reading = 1;
  log.sample(read);  // a change within the microsecond a query has already seen
  EXPECT_EQ(log.changeAfter(t0, known), (LineChange{t0 + 6, 1}));
  EXPECT_EQ(known, t0 + 6);

  clock.advance(10);
  reading = 0;
  log.sample(read);
  EXPECT_EQ(log.changeAfter(t0 + 6, known), (LineChange{t0 + 15, 0}));
  EXPECT_EQ(log.changeCount(), 3u);
}

// The poller on a virtual clock, polled by hand: a change is timed at the
// first poll that saw it; between polls nothing is known.
TEST(PolledLine, TimesEachChangeAtThePollThatSawIt) {
  SimClock clock;
  int reading = 0;
  PolledReceiveLine line(clock, [&] { return reading; }, 10, false);
  int64_t t0 = clock.monotonicMicros();
  clock.advance(10);
  line.pollOnce();
  reading = 1;  // changes between two polls
  clock.advance(4);
  int64_t known = 0;
  EXPECT_FALSE(line.changeAfter(t0, known));
  EXPECT_EQ(known, t0 + 10);
  clock.advance(6);
  line.pollOnce();
  EXPECT_EQ(line.changeAfter(t0, known), (LineChange{t0 + 20, 1}));
  EXPECT_EQ(line.nextScheduledChange(t0), LineChanges::kNoChangeKnown);
}

// A backend with no line of its own: Devices polls its register on a thread,
// on the machine's clock.  Waits for the change with a time limit.
class PlainPort : public PortBackend {
 public:
  void writeRegister(int, int) override {}
  int readRegister(int address) override { return address == kControl ? reading.load() : 0; }
  std::string describe() const override { return "plain"; }
  std::atomic<int> reading{0x40};
};

TEST(PolledLine, DevicesPollABackendWithoutALine) {
  SystemClock clock;
  auto port = std::make_unique<PlainPort>();
  PlainPort& plain = *port;
  Devices devices(clock, std::move(port), std::make_unique<SilentTone>());
  std::unique_ptr<LineChanges> line = devices.openReceiveLine(kControl);
  int64_t known = 0;
  std::optional<LineChange> opening = line->changeAfter(LineChanges::kBeforeAnyChange, known);
  ASSERT_TRUE(opening);
  EXPECT_EQ(opening->reading, 0x40);
  int64_t flipped = clock.monotonicMicros();
  plain.reading = 0x41;
  std::optional<LineChange> change;
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!change && std::chrono::steady_clock::now() < limit) {
    change = line->changeAfter(opening->micros, known);
    if (!change) std::this_thread::yield();
  }
  ASSERT_TRUE(change);
  EXPECT_EQ(change->reading, 0x41);
  EXPECT_GE(change->micros, flipped);
}

}  // namespace
}  // namespace tavrin
