/*
 * Drives the option screens (port, miscellaneous, weight and tuning) with scripted keys on a
 * simulated station and checks the screen drawn, the screen returned and the state left behind.
 * Keys must be queued before a screen function is called, since it runs until a key makes it
 * return. Where no key is queued, the wait ends in SimulationEnded and the drawn screen stays
 * readable, which the layout tests rely on. Tests that loop over cases mostly build a new station
 * for each one, so no setting or port write carries over.
 */
#include "ui/option_screens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "core/station.h"
#include "cw/send/keying.h"
#include "support/sim_station.h"
#include "ui/main_menu.h"

namespace tavrin {
namespace {

using testing::expectGoldenScreen;
using testing::millis;
using testing::seconds;
using testing::SimStation;

class OptionScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { s.startUp(); }
  void press(const std::vector<std::string>& keys) {
    // Each key comes 100 ms after the one before it, so the list is typed in order.
    for (const std::string& key : keys) s.console().keyAfter(millis(100), key);
  }
  SimStation s;
};

// None of the three screens gets a key, so each throws while waiting and leaves its picture for
// the comparison.
TEST_F(OptionScreenTest, ScreenGoldens) {
  EXPECT_THROW(selectPort(s.station), SimulationEnded);
  expectGoldenScreen(s.screen(), "menu_port_select");
  EXPECT_THROW(miscOptions(s.station), SimulationEnded);
  expectGoldenScreen(s.screen(), "menu_misc_options");
  s.station.config.weightText = "0.8";
  EXPECT_THROW(selectWeight(s.station), SimulationEnded);
  expectGoldenScreen(s.screen(), "menu_weighting");
}

TEST_F(OptionScreenTest, PortOptionsLineUpInColumn27) {
  EXPECT_THROW(selectPort(s.station), SimulationEnded);
  std::vector<int> starts;
  for (int row = 1; row <= kRows; ++row) {
    // find counts from 0 and screen columns from 1, so an option at index 26 is in column 27. Four
    // rows must carry a "<".
    std::string text = s.screen().rowText(row);
    if (text.find("<") != std::string::npos) starts.push_back(static_cast<int>(text.find('<')) + 1);
  }
  EXPECT_EQ(starts, (std::vector<int>{27, 27, 27, 27}));
}

struct PortCase {
  std::vector<std::string> keys;
  int port;  // 0: unchanged, nothing written
};

TEST_F(OptionScreenTest, PortSelectMovesKeyingAndReceptionToTheNewPort) {
  // The last case puts an arrow, F1, a letter and Enter before the "3": the screen must pass over
  // them and still take the choice.
  const PortCase cases[] = {
      {{"1"}, 956},
      {{"2"}, 888},
      {{"3"}, 632},
      {{"q"}, 0},
      {{"Q"}, 0},
      {{extendedKey(scan::UP), extendedKey(scan::F1), "x", "\r", "3"}, 632},
  };
  for (const PortCase& c : cases) {
    SimStation fresh;
    fresh.startUp();
    // The reading has to be in place before the port is selected, because the receive levels
    // checked below are derived from it: 0x7F gives a mark level of 0x7F and an idle level of
    // 0x7E, which differ in the lowest bit.
    fresh.sim.port->setControlReading(0x7F);
    // Removes the writes made by startUp, so that leaving with Q can be checked as no write at
    // all.
    fresh.sim.port->clearWrites();
    for (const std::string& key : c.keys) fresh.console().keyAfter(millis(100), key);
    EXPECT_EQ(screenName(selectPort(fresh.station)), screenName(Screen::MAIN_MENU));
    const Station& st = fresh.station;
    if (c.port == 0) {
      EXPECT_EQ(st.config.portAddress, 888);
      EXPECT_TRUE(fresh.sim.port->writes().empty());
      continue;
    }
    SCOPED_TRACE(c.port);
    EXPECT_EQ(st.config.portAddress, c.port);
    // The control register lies two above the base address, for example 958 for port 956.
    EXPECT_EQ(st.controlPort, c.port + 2);
    // One write puts the key up on the new port before anything is sent there, and one write of 0
    // sets its control register.
    ASSERT_EQ(fresh.writesTo(c.port).size(), 1u);
    EXPECT_EQ(fresh.writesTo(c.port)[0].value, st.keyUpLevel);
    ASSERT_EQ(fresh.writesTo(c.port + 2).size(), 1u);
    EXPECT_EQ(fresh.writesTo(c.port + 2)[0].value, 0);
    EXPECT_EQ(st.rxIdleLevel, 0x7E);
    EXPECT_EQ(st.rxMarkLevel, 0x7F);
  }
}

TEST_F(OptionScreenTest, CurrentPortIsShownInHexadecimal) {
  // 956 is 3 * 256 + 11 * 16 + 12, hence 3BC in hexadecimal.
  s.station.config.portAddress = 956;
  EXPECT_THROW(selectPort(s.station), SimulationEnded);
  EXPECT_NE(s.screen().dumpText().find("Current port = 3BCh"), std::string::npos);
}

struct OptionCase {
  std::vector<std::string> keys;
  Screen next;
};

TEST_F(OptionScreenTest, MiscellaneousOptionsLeadOn) {
  const OptionCase cases[] = {
      {{"q"}, Screen::MAIN_MENU},
      {{"T"}, Screen::TUNE_TRANSMITTER},
      {{"l"}, Screen::LOG_MENU},
      {{"x", extendedKey(scan::F3), "\r", "+", "Q"}, Screen::MAIN_MENU},
  };
  for (const OptionCase& c : cases) {
    SimStation fresh;
    fresh.startUp();
    // A value that calibration would replace; finding it unchanged shows that these keys left the
    // calibration alone.
    fresh.station.config.loopsPerSecond = 123456;
    for (const std::string& key : c.keys) fresh.console().keyAfter(millis(100), key);
    EXPECT_EQ(screenName(miscOptions(fresh.station)), screenName(c.next));
    EXPECT_EQ(fresh.station.config.loopsPerSecond, 123456);
  }
}

TEST_F(OptionScreenTest, IgnoredOptionKeysDoNotRedrawTheScreen) {
  press({"Q"});
  miscOptions(s.station);
  // The count for a screen left at once with Q. The second station goes through the same startup,
  // so an equal count means that Z and 9 changed nothing.
  uint64_t drawnOnce = s.screen().changeCount();

  SimStation other;
  other.startUp();
  for (const char* key : {"Z", "9", "Q"}) other.console().keyAfter(millis(100), key);
  miscOptions(other.station);
  EXPECT_EQ(other.screen().changeCount(), drawnOnce);
}

TEST_F(OptionScreenTest, CalibrateStartsOverWithTheWorkingBlock) {
  // These three values differ from what a fresh start leaves, so the checks below can tell a reset
  // from a value that was never touched.
  s.station.config.loopsPerSecond = 123456;
  s.station.menuItem = 2;
  s.station.dupeCheckPending = true;
  press({"c"});
  EXPECT_EQ(screenName(miscOptions(s.station)), screenName(Screen::START_OPERATING));
  EXPECT_EQ(s.station.config.loopsPerSecond, 6000);
  // miscOptions itself blanks the screen before it returns; the working screen is drawn later, by
  // the START_OPERATING run.
  for (int row = 1; row <= kRows; ++row) EXPECT_EQ(s.screen().rowText(row), std::string(80, ' '));

  s.runScreens(Screen::START_OPERATING);
  EXPECT_EQ(s.station.menuItem, 14);
  EXPECT_FALSE(s.station.dupeCheckPending);
  EXPECT_TRUE(s.screen().cell(12, 32).inverted);
}

TEST_F(OptionScreenTest, TuningHoldsTheKeyDownUntilAKey) {
  s.sim.port->clearWrites();
  // Startup may have used the tone and the port, so both records are emptied and what follows
  // belongs to tuning.
  s.sim.tone->clear();
  // Ninety seconds without a key shows that tuning has no shorter time limit of its own.
  s.console().keyAt(s.now() + seconds(90), "z");
  EXPECT_EQ(screenName(tuneTransmitter(s.station)), screenName(Screen::MAIN_MENU));
  std::vector<PortWriteRecord> writes = s.writesTo(888);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].value, s.station.keyDownLevel);
  EXPECT_EQ(writes[1].value, s.station.keyUpLevel);
  // The key-down may begin slightly after the call, so the held time is allowed to fall short by
  // one millisecond.
  EXPECT_GE(writes[1].micros - writes[0].micros, seconds(90) - millis(1));
  EXPECT_EQ(s.sim.port->writes().size(), 2u);  // no other register touched
  EXPECT_TRUE(s.sim.tone->events().empty());
  EXPECT_NE(s.screen().dumpText().find("KEY TRANSMITTER"), std::string::npos);
}

struct WeightCase {
  std::string answer;
  float weight;
  std::string text;
};

TEST_F(OptionScreenTest, WeightAnswers) {
  // Numbers are held within 0.5 to 1.5, so "2" becomes 1.5 and "0.3" becomes 0.5. Text without a
  // number, or no text, ends at 0.5, while "1.2xyz" counts as 1.2. Q in either case leaves the
  // weight as it was.
  const WeightCase cases[] = {
      {"2", 1.5f, "1.5"},      {"0.3", 0.5f, "0.5"},  {"0.75", 0.75f, "0.75"}, {".8", 0.8f, "0.8"},
      {"1", 1.0f, "1"},        {"1.25", 1.25f, "1.25"}, {"abc", 0.5f, "0.5"},   {"", 0.5f, "0.5"},
      {"1.2xyz", 1.2f, "1.2"}, {"q", 1.1f, "1.1"},    {"Q", 1.1f, "1.1"},
  };
  for (const WeightCase& c : cases) {
    SCOPED_TRACE("answer '" + c.answer + "'");
    // The station is shared by the cases, so the weight is set back to 1.1 each time; the Q cases
    // depend on finding it again.
    s.station.config.weight = 1.1f;
    s.station.config.weightText = "1.1";
    s.console().typeAfter(millis(100), c.answer + "\r");
    EXPECT_EQ(screenName(selectWeight(s.station)), screenName(Screen::MAIN_MENU));
    EXPECT_EQ(s.station.config.weight, c.weight);
    EXPECT_EQ(s.station.config.weightText, c.text);
  }
}

TEST_F(OptionScreenTest, WeightChangeRecomputesTheTiming) {
  s.station.config.loopsPerSecond = 250000;
  // Negative timings stand for "not computed". Both stations start from them, so the comparison
  // holds only if selectWeight recomputes the timing as computeTiming does.
  const ElementTiming marker{-1, -2, -3, -4};
  s.station.timing = marker;
  s.console().typeAfter(millis(100), "1.3\r");
  selectWeight(s.station);

  SimStation reference;
  // Copied after selectWeight has run, so the reference computes with the new weight of 1.3 and
  // the same loop rate.
  reference.station.config = s.station.config;
  reference.station.timing = marker;
  computeTiming(reference.station);
  EXPECT_EQ(s.station.timing.markDot, reference.station.timing.markDot);
  EXPECT_EQ(s.station.timing.elementGap, reference.station.timing.elementGap);
}

TEST(WeightText, Forms) {
  const struct {
    float weight;
    const char* text;
  } cases[] = {{0.5f, "0.5"}, {0.8f, "0.8"}, {0.75f, "0.75"}, {1.0f, "1"}, {1.25f, "1.25"}, {1.5f, "1.5"},
               {0.55f, "0.55"}, {1.333333f, "1.333333"}};
  for (const auto& c : cases) EXPECT_EQ(weightTextOf(c.weight), c.text) << c.weight;
}

// Writes one configuration as file text and parses it into another. 0.75 is exact in binary, so
// the float can be compared for equality.
TEST(WeightText, SurvivesTheConfigurationFile) {
  StationConfig config;
  config.weight = 0.75f;
  config.weightText = weightTextOf(config.weight);
  StationConfig read;
  ASSERT_TRUE(parseConfigText(configFileText(config), read));
  EXPECT_EQ(read.weightText, "0.75");
  EXPECT_EQ(read.weight, 0.75f);
}

}  // namespace
}  // namespace tavrin
