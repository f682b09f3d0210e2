// PTT around the keying, on the simulated platform: the lead before the first
// key-down, the tail after the last element, an abort that drops PTT after
// the key, and every way out of operating leaves both lines off.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/screen_flow.h"
#include "core/station.h"
#include "cw/send/spacing_choice.h"
#include "ui/keyed_text.h"
#include "ui/option_screens.h"

namespace tavrin::testing {
namespace {

// A PTT line that notes, with each change, how many port writes came before
// it: the order of key and PTT at the same virtual moment.
class OrderedPtt : public PttBackend {
 public:
  struct Change {
    int64_t micros;
    bool on;
    size_t writesBefore;
  };
  OrderedPtt(Clock& clock, const SimulatedPort& port) : clock_(clock), port_(port) {}
  bool set(bool on) override {
    if (on && refuse) return false;
    changes.push_back({clock_.monotonicMicros(), on, port_.writes().size()});
    return true;
  }
  bool refuse = false;  // PTT cannot go on (a rig that does not answer)
  void emergencyOff() noexcept override { ++emergencyOffs; }
  std::string describe() const override { return "ordered"; }

  std::vector<Change> changes;
  int emergencyOffs = 0;

 private:
  Clock& clock_;
  const SimulatedPort& port_;
};

// One stretch of PTT on, with the key-downs inside it.
struct PttPeriod {
  int64_t on = 0;
  int64_t off = -1;  // -1: still on
  int64_t firstKeyDown = -1;
  int64_t lastKeyUp = -1;
};

class PttKeyingTest : public ::testing::Test {
 protected:
  PttKeyingTest() {
    station().menuItem = 13;
    station().workingCall = "K2XYZ ";
  }
  Station& station() { return *w.station; }
  int keyAddress() { return static_cast<int>(station().config.portAddress); }
  void usePtt(int leadMs, int tailMs) {
    auto line = std::make_unique<OrderedPtt>(w.clock, *w.port);
    ptt = line.get();
    w.devices->setPtt(std::move(line), PttTiming{leadMs * 1000LL, tailMs * 1000LL});
  }
  void key(int64_t afterMicros, const std::string& k) { w.console.keyAfter(afterMicros, k); }
  void run() {
    w.port->clearWrites();
    try {
      tavrin::runScreens(station(), Screen::MAIN_MENU);
    } catch (const SimulationEnded&) {
    }
  }

  // Walks the key writes and PTT changes in the order they happened; fails
  // the test on any key-down while PTT is off.
  std::vector<PttPeriod> periods() {
    std::vector<PttPeriod> out;
    const std::vector<PortWriteRecord>& writes = w.port->writes();
    size_t change = 0;
    bool on = false;
    auto takeChangesBefore = [&](size_t index) {
      for (; change < ptt->changes.size() && ptt->changes[change].writesBefore <= index; ++change) {
        const OrderedPtt::Change& c = ptt->changes[change];
        if (c.on && !on) out.push_back({c.micros});
        if (!c.on && on) out.back().off = c.micros;
        on = c.on;
      }
    };
    bool down = false;
    for (size_t i = 0; i < writes.size(); ++i) {
      takeChangesBefore(i);
      const PortWriteRecord& write = writes[i];
      if (write.address != keyAddress()) continue;
      bool nowDown = write.value == station().keyDownLevel;
      if (nowDown && !down) {
        EXPECT_TRUE(on) << "key down at " << write.micros << " with PTT off";
        if (on && out.back().firstKeyDown < 0) out.back().firstKeyDown = write.micros;
      }
      if (!nowDown && down && on) out.back().lastKeyUp = write.micros;
      down = nowDown;
    }
    takeChangesBefore(writes.size());
    return out;
  }
  // A transmission ends with its last element's gap and the letter gap.
  int64_t endAfterLastKeyUp() {
    return static_cast<int64_t>((1 + letterGapUnits(station().spacing)) * w.unit());
  }

  WatchedStation w;
  OrderedPtt* ptt = nullptr;
};

struct TimingCase {
  const char* name;
  int leadMs;
  int tailMs;
  int pauseMs;      // from the first transmission's end to the next key typed
  size_t periods;   // PTT stretches the two typed letters take
};

void PrintTo(const TimingCase& c, std::ostream* out) { *out << c.name; }

class PttTimingTest : public PttKeyingTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(PttTimingTest, LeadComesBeforeTheFirstKeyDownAndTheTailHoldsAcrossShorterPauses) {
  const TimingCase& c = GetParam();
  usePtt(c.leadMs, c.tailMs);
  // "E" keys one dot: PTT, lead, 60 ms mark, then 3 units of gaps.
  int64_t firstTransmission = millis(c.leadMs) + static_cast<int64_t>(w.unit()) + endAfterLastKeyUp();
  key(seconds(1), "E");
  key(firstTransmission + millis(c.pauseMs), "T");
  run();

  std::vector<PttPeriod> stretches = periods();
  ASSERT_EQ(stretches.size(), c.periods);
  for (const PttPeriod& p : stretches) {
    EXPECT_EQ(p.firstKeyDown - p.on, millis(c.leadMs)) << "lead";
    // The tail from the last key-up; without one PTT drops as the element's own gap ends.
    EXPECT_EQ(p.off - p.lastKeyUp, std::max<int64_t>(millis(c.tailMs), static_cast<int64_t>(w.unit()))) << "tail";
  }
  EXPECT_FALSE(station().devices.pttOn());
}

INSTANTIATE_TEST_SUITE_P(
    Ptt, PttTimingTest,
    ::testing::Values(TimingCase{"noLeadNoTail", 0, 0, 500, 2}, TimingCase{"lead", 50, 0, 500, 2},
                      TimingCase{"tailLongerThanThePause", 0, 800, 500, 1},
                      TimingCase{"tailShorterThanThePause", 0, 300, 500, 2},
                      TimingCase{"leadAndTail", 100, 800, 500, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The tail counts from the last element's end, whether the text ends in a
// letter or in a blank (whose word space keys nothing): 200 ms after the last
// key-up at 20 WPM, not from the end of the gaps after it.
TEST_F(PttKeyingTest, TailCountsFromTheLastKeyUpWhateverEndsTheText) {
  for (const char* text : {"E", "E "}) {
    usePtt(0, 200);
    key(seconds(1), "E");
    if (text[1] == ' ') key(millis(10), " ");  // typed ahead while the dot is keyed
    run();
    std::vector<PttPeriod> stretches = periods();
    ASSERT_EQ(stretches.size(), 1u) << text;
    EXPECT_EQ(stretches[0].off - stretches[0].lastKeyUp, millis(200)) << '"' << text << '"';
  }
}

TEST_F(PttKeyingTest, AMessageIsOneTransmission) {
  usePtt(20, 0);
  key(seconds(1), extendedKey(scan::F4));  // the call message: many characters
  run();
  std::vector<PttPeriod> stretches = periods();
  ASSERT_EQ(stretches.size(), 1u);
  EXPECT_EQ(stretches[0].firstKeyDown - stretches[0].on, millis(20));
  EXPECT_GT(stretches[0].lastKeyUp - stretches[0].firstKeyDown, seconds(5));
}

TEST_F(PttKeyingTest, AbortDropsPttRightAfterTheKeyWhateverTheTail) {
  usePtt(0, 5000);
  key(seconds(1), extendedKey(scan::F4));
  key(seconds(2), extendedKey(scan::F1));
  int64_t abortAt = w.console.lastScriptedMicros();
  run();

  std::vector<PttPeriod> stretches = periods();  // no key-down while PTT is off
  ASSERT_EQ(stretches.size(), 1u);
  ASSERT_EQ(ptt->changes.size(), 2u);
  const OrderedPtt::Change& drop = ptt->changes[1];
  EXPECT_FALSE(drop.on);
  EXPECT_GE(drop.micros, abortAt);
  EXPECT_LT(drop.micros, abortAt + millis(2));  // at the next step, not after the tail
  // The last write before the drop put the key up.
  ASSERT_GT(drop.writesBefore, 0u);
  const PortWriteRecord& before = w.port->writes()[drop.writesBefore - 1];
  EXPECT_EQ(before.address, keyAddress());
  EXPECT_EQ(before.value, station().keyUpLevel);
  // Nothing keyed after the abort: the rest of the character is silent.
  for (const PortWriteRecord& write : w.port->writes())
    if (write.micros > drop.micros && write.address == keyAddress()) {
      EXPECT_NE(write.value, station().keyDownLevel) << write.micros;
    }
}

// Every way out of operating while PTT is held by its tail.
struct WayOut {
  const char* name;
  int scanCode;  // the key that ends operating; 0: the emergency release of the signal paths
};

void PrintTo(const WayOut& c, std::ostream* out) { *out << c.name; }

class PttWayOutTest : public PttKeyingTest, public ::testing::WithParamInterface<WayOut> {};

TEST_P(PttWayOutTest, LeavesTheKeyUpAndPttOff) {
  const WayOut& way = GetParam();
  usePtt(0, 60000);
  key(seconds(1), "E");
  if (way.scanCode) key(seconds(1), extendedKey(way.scanCode));
  int64_t leftAt = w.console.lastScriptedMicros();
  if (way.scanCode == scan::F9) key(seconds(1), "x");  // ends the reception
  run();
  if (!way.scanCode) {
    ASSERT_TRUE(station().devices.pttOn()) << "the tail holds PTT";
    station().devices.emergencyKeyUp();
    EXPECT_EQ(ptt->emergencyOffs, 1);
    EXPECT_FALSE(station().devices.pttOn());
    return;
  }
  periods();
  ASSERT_EQ(ptt->changes.size(), 2u);
  EXPECT_FALSE(ptt->changes[1].on);
  EXPECT_GE(ptt->changes[1].micros, leftAt);
  EXPECT_LT(ptt->changes[1].micros, leftAt + seconds(0.2));
  EXPECT_EQ(w.port->registerValue(keyAddress()), station().keyUpLevel);
}

INSTANTIATE_TEST_SUITE_P(Ptt, PttWayOutTest,
                         ::testing::Values(WayOut{"arrowLeavesKeyboardMode", scan::UP},
                                           WayOut{"receiving", scan::F9},
                                           WayOut{"signalOrCrash", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PttKeyingTest, APttThatCannotGoOnKeepsTheKeyUp) {
  usePtt(0, 0);
  ptt->refuse = true;
  key(seconds(1), extendedKey(scan::F4));
  run();
  EXPECT_TRUE(ptt->changes.empty());
  EXPECT_FALSE(station().devices.pttOn());
  for (const PortWriteRecord& write : w.port->writes()) {
    if (write.address == keyAddress()) {
      EXPECT_NE(write.value, station().keyDownLevel) << write.micros;
    }
  }
}

// A data pin of the keying port carries PTT beside the key: the key register
// shows both, and the key bit is never set without the PTT bit.
TEST_F(PttKeyingTest, DataPinRidesInTheKeyRegister) {
  w.devices->setPttDataPin(1 << 1, PttTiming{30000, 0});  // pin 3, D1
  key(seconds(1), "E");
  run();
  std::vector<int> values;
  for (const PortWriteRecord& write : w.port->writes())
    if (write.address == keyAddress() && (values.empty() || values.back() != write.value)) values.push_back(write.value);
  EXPECT_EQ(values, (std::vector<int>{2, 3, 2, 0}));
  for (const PortWriteRecord& write : w.port->writes())
    if (write.address == keyAddress() && (write.value & 1)) {
      EXPECT_TRUE(write.value & 2);
    }
  w.devices->emergencyKeyUp();
  EXPECT_EQ(w.port->registerValue(keyAddress()), 0);
}

// Tuning holds the key down: PTT first, after its lead.
TEST_F(PttKeyingTest, TuneRaisesPttBeforeTheKeyAndDropsItAfter) {
  usePtt(40, 0);
  station().menuItem = 2;  // not keyboard mode
  w.port->clearWrites();
  w.console.keyAfter(seconds(3), "x");
  ASSERT_TRUE(w.runUntilDone([](Station& s) { tuneTransmitter(s); }));
  std::vector<PttPeriod> stretches = periods();
  ASSERT_EQ(stretches.size(), 1u);
  EXPECT_EQ(stretches[0].firstKeyDown - stretches[0].on, millis(40));
  EXPECT_GE(stretches[0].off, stretches[0].lastKeyUp);
}

}  // namespace
}  // namespace tavrin::testing
