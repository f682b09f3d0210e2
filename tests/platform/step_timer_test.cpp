// Timed waits on the simulated platform with a scripted wake-up lateness:
// the spin margin that follows it, and where a wait counts from after the
// thread was held up.

#include "platform/ports/step_timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/setup/sim_platform.h"

namespace tavrin {
namespace {

constexpr int64_t kUnit = 60000;  // one unit at 20 WPM, in steps
// Waits long enough that the spin's share of the wait never holds the margin back.
constexpr int64_t kLongWait = 1000000;
constexpr int kKey = 888;

// How late the sleeps of wait number i wake.
using Lateness = std::function<int64_t(int i)>;

struct MarginCase {
  const char* name;
  Lateness lateness;
  int waits;
  int maxLateEdges;  // edges allowed past their deadline (while the margin catches up)
  int64_t finalLow, finalHigh;  // where the margin ends
};

class SpinMarginTest : public ::testing::TestWithParam<MarginCase> {};

TEST_P(SpinMarginTest, FollowsTheWakeUpLatenessAndNeverAddsToIt) {
  const MarginCase& c = GetParam();
  SimPlatform sim;
  StepTimer timer(sim.console, *sim.devices);
  timer.adaptSpinMargin(200);
  int64_t injected = 0;
  sim.clock.setWakeLatency([&](int64_t) { return injected; });

  int lateEdges = 0;
  for (int i = 0; i < c.waits; ++i) {
    injected = c.lateness(i);
    int64_t margin = timer.spinMicros();
    ASSERT_EQ(timer.spinMicrosFor(kLongWait), margin);
    int64_t deadline = sim.clock.monotonicMicros() + kLongWait;
    timer.waitUntil(deadline);
    int64_t late = sim.clock.monotonicMicros() - deadline;
    // The wait sleeps until the margin before its deadline and spins the rest:
    // an edge is late only by what the wake-up overshoots the margin.
    ASSERT_EQ(late, std::max<int64_t>(injected - margin, 0)) << "wait " << i << ", margin " << margin;
    if (late > 0) ++lateEdges;
    ASSERT_GE(timer.spinMicros(), SpinMargin::kMinMicros);
    ASSERT_LE(timer.spinMicros(), SpinMargin::kMaxMicros);
  }
  EXPECT_LE(lateEdges, c.maxLateEdges);
  EXPECT_GE(timer.spinMicros(), c.finalLow);
  EXPECT_LE(timer.spinMicros(), c.finalHigh);
}

// A little deterministic jitter around a level.
int64_t around(int64_t level, int i) { return level + (i * 37) % (level / 5 + 1); }

INSTANTIATE_TEST_SUITE_P(
    ScriptedLateness, SpinMarginTest,
    ::testing::Values(
        // Short wakes: the margin shrinks from its start to just above them.
        MarginCase{"Short", [](int i) { return around(25, i); }, 400, 0, 30, 60},
        // Long wakes: late until enough have been seen, then covered.
        MarginCase{"Long", [](int i) { return around(600, i); }, 400, SpinMargin::kWarmUp, 720, 1000},
        // From short to long: a few edges late while the window fills.
        MarginCase{"ShortThenLong", [](int i) { return i < 200 ? around(25, i) : around(600, i); }, 500, 3,
                   720, 1000},
        // Bursts of very late wakes now and then: the margin rises to cover
        // them while they keep coming, and falls back once they stop.
        MarginCase{"BurstsThenQuiet",
                   [](int i) { return i < 600 && i % 100 >= 50 && i % 100 < 56 ? around(1500, i) : around(25, i); }, 800, 3, 30,
                   60},
        // Later than the bound: the margin stops there; edges are late by the rest.
        MarginCase{"BeyondTheBound", [](int) { return int64_t{5000}; }, 200, 200, SpinMargin::kMaxMicros,
                   SpinMargin::kMaxMicros}),
    [](const ::testing::TestParamInfo<MarginCase>& info) { return std::string(info.param.name); });

TEST(SpinMarginTest, FixedMarginDoesNotMove) {
  SimPlatform sim;
  StepTimer timer(sim.console, *sim.devices);
  timer.setSpinMicros(150);
  sim.clock.setWakeLatency([](int64_t) { return int64_t{400}; });
  for (int i = 0; i < 50; ++i) {
    int64_t deadline = sim.clock.monotonicMicros() + kUnit;
    timer.waitUntil(deadline);
    EXPECT_EQ(sim.clock.monotonicMicros() - deadline, 250);
  }
  EXPECT_EQ(timer.spinMicros(), 150);
}

// A machine whose wakes come very late: the margin follows them, but the
// spin before an edge stays a small share of the wait it ends, and edges are
// late by what it leaves uncovered.
TEST(SpinMarginTest, SpinStaysASmallShareOfTheWait) {
  SimPlatform sim;
  StepTimer timer(sim.console, *sim.devices);
  timer.adaptSpinMargin(200);
  sim.clock.setWakeLatency([](int64_t) { return int64_t{1500}; });
  for (int i = 0; i < 300; ++i) {
    int64_t wait = i % 2 ? kUnit : 3 * kUnit;  // dots and dashes at 20 WPM
    int64_t spin = timer.spinMicrosFor(wait);
    ASSERT_LE(spin, std::max<int64_t>(200, wait / 300));
    int64_t deadline = sim.clock.monotonicMicros() + wait;
    timer.waitUntil(deadline);
    ASSERT_EQ(sim.clock.monotonicMicros() - deadline, 1500 - spin);
  }
  EXPECT_GE(timer.spinMicros(), 1500);  // the margin itself knows how late the wakes are
  EXPECT_EQ(timer.spinMicrosFor(kUnit), 200);
  EXPECT_EQ(timer.spinMicrosFor(3 * kUnit), 600);
}

// Where the thread is held up, and for how long, around one dash keyed
// after a dot: dot, gap, dash, gap.  The dot is the timer's first wait.
enum class Stall { AFTER_FIRST_KEY_DOWN, BEFORE_KEY_DOWN, AFTER_KEY_DOWN, AFTER_KEY_UP };

struct StallCase {
  const char* name;
  Stall where;
  int64_t micros;
};

class HeldUpTest : public ::testing::TestWithParam<StallCase> {};

TEST_P(HeldUpTest, EveryElementAfterTheStallKeepsItsLength) {
  const StallCase& c = GetParam();
  SimPlatform sim;
  Devices& devices = *sim.devices;
  StepTimer timer(sim.console, devices);
  auto holdUpIf = [&](Stall where) {
    if (c.where == where) sim.clock.advance(c.micros);
  };

  sim.clock.advance(10 * kUnit);  // the key line up a while since start-up's write
  devices.portWrite(kKey, 1);  // a dot, to set the chain going
  holdUpIf(Stall::AFTER_FIRST_KEY_DOWN);
  timer.waitSteps(kUnit);
  devices.portWrite(kKey, 0);
  timer.waitSteps(kUnit);
  holdUpIf(Stall::BEFORE_KEY_DOWN);  // the gap's wake came late
  devices.portWrite(kKey, 1);
  holdUpIf(Stall::AFTER_KEY_DOWN);   // held up between the edge and the dash's wait
  timer.waitSteps(3 * kUnit);
  devices.portWrite(kKey, 0);
  holdUpIf(Stall::AFTER_KEY_UP);
  timer.waitSteps(kUnit);
  devices.portWrite(kKey, 1);

  const std::vector<PortWriteRecord>& w = sim.port->writes();
  ASSERT_EQ(w.size(), 5u);
  EXPECT_EQ(w[1].micros - w[0].micros, kUnit) << "the dot";
  EXPECT_EQ(w[3].micros - w[2].micros, 3 * kUnit) << "the dash";
  EXPECT_EQ(w[4].micros - w[3].micros, kUnit) << "the gap after it";
  // The time lost is not won back: the key-up before the dash is as long as
  // the stall makes it, and the rest of the character follows.
  int64_t gapBefore = w[2].micros - w[1].micros;
  EXPECT_EQ(gapBefore, kUnit + (c.where == Stall::BEFORE_KEY_DOWN ? c.micros : 0));
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, HeldUpTest,
    ::testing::Values(StallCase{"ShortAfterTheFirstKeyDown", Stall::AFTER_FIRST_KEY_DOWN, 40},
                      StallCase{"LongAfterTheFirstKeyDown", Stall::AFTER_FIRST_KEY_DOWN, 5000},
                      StallCase{"ShortBeforeKeyDown", Stall::BEFORE_KEY_DOWN, 500},
                      StallCase{"LongBeforeKeyDown", Stall::BEFORE_KEY_DOWN, 5000},
                      StallCase{"ShortAfterKeyDown", Stall::AFTER_KEY_DOWN, 500},
                      StallCase{"LongAfterKeyDown", Stall::AFTER_KEY_DOWN, 5000},
                      StallCase{"NearlyTheDashAfterKeyDown", Stall::AFTER_KEY_DOWN, 170000},
                      StallCase{"ShortAfterKeyUp", Stall::AFTER_KEY_UP, 500},
                      StallCase{"LongAfterKeyUp", Stall::AFTER_KEY_UP, 50000}),
    [](const ::testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

// A first wait with no key edge within its length (a text that begins with
// a blank) counts from when it is asked for.
TEST(StepTimerTest, FirstWaitAfterAnOldEdgeCountsFromNow) {
  SimPlatform sim;
  StepTimer timer(sim.console, *sim.devices);
  sim.devices->portWrite(kKey, 0);
  sim.clock.advance(5 * kUnit);
  int64_t asked = sim.clock.monotonicMicros();
  timer.waitSteps(4 * kUnit);
  EXPECT_EQ(sim.clock.monotonicMicros() - asked, 4 * kUnit);
}

// Gaps that follow each other with the key up (the gap after a character's
// last element, then the letter gap, then a word space): a late wake in one
// of them is made up in the next when it fits, so the next key-down lands
// where the counts put it; when it does not fit, the next gap starts afresh.
struct KeyUpCase {
  const char* name;
  int64_t stall;
  int64_t nextKeyDownAfterKeyUp;  // from the last key-up
};

class KeyUpStretchTest : public ::testing::TestWithParam<KeyUpCase> {};

TEST_P(KeyUpStretchTest, LateWakeInsideTheStretchIsMadeUpWhenItFits) {
  const KeyUpCase& c = GetParam();
  SimPlatform sim;
  Devices& devices = *sim.devices;
  StepTimer timer(sim.console, devices);
  devices.portWrite(kKey, 1);
  timer.waitSteps(kUnit);
  devices.portWrite(kKey, 0);
  timer.waitSteps(kUnit);       // the gap after the element
  sim.clock.advance(c.stall);   // its wake came late
  timer.waitSteps(3 * kUnit);   // the letter gap
  devices.portWrite(kKey, 1);
  const std::vector<PortWriteRecord>& w = sim.port->writes();
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[2].micros - w[1].micros, c.nextKeyDownAfterKeyUp);
}

INSTANTIATE_TEST_SUITE_P(KeyUpStretches, KeyUpStretchTest,
                         ::testing::Values(KeyUpCase{"OnTime", 0, 4 * kUnit},
                                           KeyUpCase{"ShortStall", 5000, 4 * kUnit},
                                           KeyUpCase{"StallNearlyTheLetterGap", 3 * kUnit - 1, 4 * kUnit},
                                           KeyUpCase{"StallLongerThanTheLetterGap", 4 * kUnit,
                                                     kUnit + 4 * kUnit + 3 * kUnit}),
                         [](const ::testing::TestParamInfo<KeyUpCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin
