#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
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

using Readings = std::vector<std::pair<int, int64_t>>;  // line level, number of passes

// The line held at a level for n passes of the receiver.
std::pair<int, int64_t> mark(int64_t passes) { return {1, passes}; }
std::pair<int, int64_t> space(int64_t passes) { return {0, passes}; }

int64_t lengthOf(const std::vector<LineSegment>& line) {
  int64_t total = 0;
  for (const LineSegment& s : line) total += s.durationMicros;
  return total;
}

// A station on the simulated platform with the receive window of keyboard mode.
class Receiver : public ::testing::Test {
 protected:
  // rxUnit starts at INT(50 / (speed x 100) x loopsPerSecond).
  void configure(float speedWpm, float loopsPerSecond, int controlReading = 0) {
    station.config.speedWpm = speedWpm;
    station.config.loopsPerSecond = loopsPerSecond;
    sim.port->setControlReading(controlReading);
    initPort(station);
    station.console.setTextWindow(21, 25);
  }

  // Plays the line from the first pass and presses a key at `keyMicros` after
  // the start (by default just after the line's end); returns what was written.
  std::string receive(const std::vector<LineSegment>& line, int64_t keyMicros = -1) {
    sim.port->setReceiveScript(line);
    startMicros = sim.clock.monotonicMicros();
    int64_t keyAt = startMicros + (keyMicros >= 0 ? keyMicros : lengthOf(line) + 1000);
    sim.console.keyAt(keyAt, "q");
    // A second key long after, so that a receiver that missed the first one
    // fails the test instead of running for ever.
    sim.console.keyAt(keyAt + 10000000, "z");
    std::string transcript;
    if (passByPass) receiveMorsePassByPass(station, transcript);
    else receiveMorseWithTranscript(station, transcript);
    endMicros = sim.clock.monotonicMicros();
    return transcript;
  }

  int passesMade() const { return sim.port->controlReads() - 1; }  // start-up read one

  bool windowBlank() const {
    for (int row = 21; row <= 25; ++row)
      if (sim.console.screen().rowText(row) != std::string(80, ' ')) return false;
    return true;
  }

  SimPlatform sim;
  Station station{sim.console, *sim.devices};
  int64_t startMicros = 0;
  int64_t endMicros = 0;
  // The receiver that reads the line pass by pass, instead of the program's own.
  bool passByPass = false;
};

// How the counts come about: the reading that starts a mark and the one that
// ends it are not counted; on a port whose idle reading is 0 the pause after a
// mark returns at its first reading; a mark arriving in the space after a
// character is counted into that space.
struct LineCase {
  const char* name;
  float speedWpm;
  float loopsPerSecond;
  int controlReading;  // other bits of the control register
  Readings line;
  std::string expected;
  int idleLevel = -1;  // when set, replaces the level start-up derived
  int markLevel = -1;
};

class ReceiverLine : public Receiver, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ReceiverLine, DecodesTheStream) {
  const LineCase& c = GetParam();
  configure(c.speedWpm, c.loopsPerSecond, c.controlReading);
  if (c.idleLevel >= 0) station.rxIdleLevel = c.idleLevel;
  if (c.markLevel >= 0) station.rxMarkLevel = c.markLevel;
  EXPECT_EQ(receive(segmentsOfPasses(c.line)), c.expected);
  EXPECT_TRUE(windowBlank());
  // The line's changes come from its script: the register is read once, at the opening.
  EXPECT_EQ(passesMade(), 1);
}

// The same table read pass by pass: the counts the waiting receiver computes
// from the line's changes are the ones the passes make.
TEST_P(ReceiverLine, PassByPassDecodesTheSame) {
  const LineCase& c = GetParam();
  passByPass = true;
  configure(c.speedWpm, c.loopsPerSecond, c.controlReading);
  if (c.idleLevel >= 0) station.rxIdleLevel = c.idleLevel;
  if (c.markLevel >= 0) station.rxMarkLevel = c.markLevel;
  EXPECT_EQ(receive(segmentsOfPasses(c.line)), c.expected);
  EXPECT_TRUE(windowBlank());
}

// rxUnit 100 at 20 WPM and 4000 loops per second.
INSTANTIATE_TEST_SUITE_P(
    Table, ReceiverLine,
    ::testing::Values(
        LineCase{"MarkOfTwoUnitsIsADot", 20, 4000, 0, {space(10), mark(201), space(1000)}, "E "},
        LineCase{"OnePassMoreIsADash", 20, 4000, 0, {space(10), mark(202), space(1000)}, "T "},
        // A dot of 150 makes the unit 110: 220 is then a dot, 221 a dash.
        LineCase{"DotOf150MakesUnit110Dot", 20, 4000, 0,
                 {space(10), mark(151), space(50), mark(221), space(1000)}, "I "},
        LineCase{"DotOf150MakesUnit110Dash", 20, 4000, 0,
                 {space(10), mark(151), space(50), mark(222), space(1000)}, "A "},
        // A dash of 300 leaves it at 100.
        LineCase{"DashOf300KeepsUnit100Dot", 20, 4000, 0,
                 {space(10), mark(301), space(50), mark(201), space(1000)}, "N "},
        LineCase{"DashOf300KeepsUnit100Dash", 20, 4000, 0,
                 {space(10), mark(301), space(50), mark(202), space(1000)}, "M "},
        // A dash of 201 makes it 93.
        LineCase{"DashOf201MakesUnit93Dot", 20, 4000, 0,
                 {space(10), mark(202), space(50), mark(187), space(1000)}, "N "},
        LineCase{"DashOf201MakesUnit93Dash", 20, 4000, 0,
                 {space(10), mark(202), space(50), mark(188), space(1000)}, "M "},
        // A space counted to exactly two units keeps the character open.
        LineCase{"SpaceOfTwoUnitsJoinsElements", 20, 4000, 0,
                 {space(10), mark(101), space(202), mark(101), space(1000)}, "I "},
        LineCase{"SpaceOverTwoUnitsEndsCharacter", 20, 4000, 0,
                 {space(10), mark(101), space(203), mark(101), space(1000)}, "EE "},
        // ... and to exactly four units is no word space.
        LineCase{"SpaceOfFourUnitsIsNoWordSpace", 20, 4000, 0,
                 {space(10), mark(101), space(401), mark(101), space(1000)}, "EE "},
        LineCase{"SpaceOverFourUnitsIsAWordSpace", 20, 4000, 0,
                 {space(10), mark(101), space(402), mark(101), space(1000)}, "E E "},
        // Continuous silence gives one blank; the next mark starts a new character.
        LineCase{"LongSilenceGivesOneBlank", 20, 4000, 0,
                 {space(10), mark(101), space(100000), mark(101), space(100000)}, "E E "},
        // A reading of neither level is space between elements (only the mark
        // level starts one) ...
        LineCase{"NeitherLevelIsSpaceBetweenElements", 20, 4000, 0,
                 {space(10), mark(101), space(50), mark(101), space(1000)}, "E ", 0, 3},
        // ... and mark while a mark lasts (only the idle level ends it).
        LineCase{"NeitherLevelNeverEndsAMark", 20, 4000, 0,
                 {space(10), mark(101), space(50), mark(101), space(1000)}, "", 4, 1},
        // Idle reading 0: the pause after a mark returns at once and the next
        // element is measured whole.  Other bits reading 1: the pause lasts
        // its 50 passes and eats the start of the next mark.
        LineCase{"IdleReadingZeroPauseEndsAtOnce", 20, 4000, 0,
                 {space(10), mark(101), space(30), mark(221), space(1000)}, "A "},
        LineCase{"OtherBitsSetPauseLastsHalfAUnit", 20, 4000, 0xFE,
                 {space(10), mark(101), space(30), mark(221), space(1000)}, "I "},
        // rxUnit 1: no pause passes, so a one-pass mark right after a
        // one-pass gap is seen; with rxUnit 2 one pause pass swallows it.
        LineCase{"UnitBelowTwoMakesNoPausePasses", 20, 40, 0xFE,
                 {space(10), mark(3), space(1), mark(1), space(100)}, "I "},
        LineCase{"UnitOfTwoPausesOnePass", 20, 80, 0xFE,
                 {space(10), mark(3), space(1), mark(1), space(100)}, "E "},
        // The first unit in 32-bit reals, in the stated order: 249 here, not 250.
        LineCase{"InitialUnitInSinglePrecisionDot", 41, 20500, 0, {space(10), mark(499), space(3000)}, "E "},
        LineCase{"InitialUnitInSinglePrecisionDash", 41, 20500, 0, {space(10), mark(500), space(3000)}, "T "}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// Where a key arrives: at a pass of the stream below (rxUnit 2000, half a unit
// 1000 passes).  Reception stops within the keyboard's look-in interval, the
// character in progress is dropped, the window is cleared and the key is gone.
struct KeyCase {
  const char* name;
  int controlReading;
  int64_t keyPass;
  std::string expected;
};

class ReceiverKey : public Receiver, public ::testing::WithParamInterface<KeyCase> {
 protected:
  // Passes 3000..5000 a dot, 5001..6001 space, 6002..12002 a dash ("A"),
  // decoded near pass 16000, the blank near pass 20000.
  static std::vector<LineSegment> keyStream() {
    return segmentsOfPasses({space(3000), mark(2001), space(1001), mark(6001), space(100000)});
  }
};

TEST_P(ReceiverKey, EndsReception) {
  const KeyCase& c = GetParam();
  configure(20, 80000, c.controlReading);
  std::string text = receive(keyStream(), receivePassStartMicros(c.keyPass));
  EXPECT_EQ(text, c.expected);
  // The waiting receiver reads the line by its changes, not pass by pass:
  // it ends at the moment the key comes, well within a service interval.
  EXPECT_GE(endMicros - startMicros, receivePassStartMicros(c.keyPass));
  EXPECT_LE(endMicros - startMicros, receivePassStartMicros(c.keyPass + 257));
  EXPECT_TRUE(windowBlank());
  EXPECT_EQ(sim.console.readKey(), "");
}

TEST_P(ReceiverKey, EndsReceptionPassByPass) {
  const KeyCase& c = GetParam();
  passByPass = true;
  configure(20, 80000, c.controlReading);
  std::string text = receive(keyStream(), receivePassStartMicros(c.keyPass));
  EXPECT_EQ(text, c.expected);
  EXPECT_GE(passesMade(), c.keyPass);
  EXPECT_LE(passesMade(), c.keyPass + 257);
  EXPECT_TRUE(windowBlank());
  EXPECT_EQ(sim.console.readKey(), "");
}

INSTANTIATE_TEST_SUITE_P(
    States, ReceiverKey,
    ::testing::Values(KeyCase{"Idle", 0, 1000, ""},
                      KeyCase{"PauseAtCharacterStart", 0, 3300, ""},
                      KeyCase{"Mark", 0, 4200, ""},
                      KeyCase{"PauseAfterMark", 0xFE, 5300, ""},
                      KeyCase{"SpaceInCharacter", 0, 5400, ""},
                      KeyCase{"SecondElement", 0, 8000, ""},
                      KeyCase{"SpaceAfterCharacter", 0, 17000, "A"},
                      KeyCase{"IdleAfterWordSpace", 0, 30000, "A "}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// F1 under the abort trap runs the abort routine (which clears the window)
// and reception goes on; the F1 itself is not a key that ends it.
TEST_F(Receiver, AbortKeyClearsTheWindowAndReceptionGoesOn) {
  configure(20, 4000);
  std::vector<std::string> shownAtAbort;
  sim.console.abortKeyTrap(true);
  sim.console.setAbortRoutine([&] {
    shownAtAbort.push_back(sim.console.screen().rowText(21));
    sim.console.clearScreen(ClearScope::WINDOW);
  });
  auto line = segmentsOfPasses({space(10), mark(101), space(5000), mark(301), space(5000)});
  sim.console.keyAt(sim.clock.monotonicMicros() + receivePassStartMicros(3000), extendedKey(scan::F1));
  EXPECT_EQ(receive(line), "E T ");
  ASSERT_EQ(shownAtAbort.size(), 1u);
  EXPECT_EQ(shownAtAbort[0], "RECEIVE: E" + std::string(70, ' '));
  EXPECT_TRUE(windowBlank());
}

TEST_F(Receiver, GeneratedWordsAt20WpmWithJitterDecodeExactly) {
  configure(20, 1000000);
  KeyedStreamOptions options;
  options.text = "CQ CQ DE W1AW/P 599 QTH? BERLIN, 73.";
  options.startWpm = options.endWpm = 20;
  options.jitter = 0.10;
  options.seed = 20;
  EXPECT_EQ(receive(generateKeyedStream(options)), options.text + " ");
}

// Each reception starts from the configured speed, not from where the last
// one's estimate had moved to.
TEST_F(Receiver, EachCallStartsFromTheConfiguredSpeed) {
  configure(20, 4000);
  // Dashes of 600 passes pull the unit up to about 200; a later 250-pass mark
  // would then be a dot.
  Readings slow = {space(10)};
  for (int i = 0; i < 8; ++i) {
    slow.push_back(mark(601));
    slow.push_back(space(50));
  }
  slow.push_back(space(3000));
  EXPECT_EQ(receive(segmentsOfPasses(slow)), "X ");
  EXPECT_EQ(receive(segmentsOfPasses({space(10), mark(251), space(1000)})), "T ");
}

// The generator keys standard spacing at the given weight: at 20 WPM a unit
// is 60 ms; weight 1.3 lengthens each mark by 0.3 units and shortens its gap
// as much.
TEST(KeyedStream, KeysMarksAndGapsAtSpeedAndWeight) {
  KeyedStreamOptions options;
  options.text = "A E";
  options.weight = 1.3f;
  options.leadInSeconds = 0.1;
  options.tailUnits = 10;
  std::vector<LineSegment> expected = {{0, 100000}, {1, 78000},  {0, 42000},
                                       {1, 198000}, {0, 402000}, {1, 78000}, {0, 600000}};
  std::vector<LineSegment> got = generateKeyedStream(options);
  EXPECT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
    EXPECT_EQ(got[i].level, expected[i].level) << i;
    EXPECT_EQ(got[i].durationMicros, expected[i].durationMicros) << i;
  }
}

// A written replay file reads back as the same line, to the microsecond.
TEST(KeyedStream, ReplayFileReadsBackUnchanged) {
  KeyedStreamOptions options;
  options.text = "CQ DE W1AW";
  options.jitter = 0.2;
  std::vector<LineSegment> stream = generateKeyedStream(options);
  std::string path = ::testing::TempDir() + "tavrin-rx-replay.txt";
  {
    std::FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::string text = receiveFileText(stream);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
  std::vector<LineSegment> loaded;
  std::string error;
  ASSERT_TRUE(SimulatedPort::loadReceiveFile(path, loaded, error)) << error;
  std::remove(path.c_str());
  ASSERT_EQ(loaded.size(), stream.size());
  for (size_t i = 0; i < stream.size(); ++i) {
    EXPECT_EQ(loaded[i].level, stream[i].level) << i;
    EXPECT_EQ(loaded[i].durationMicros, stream[i].durationMicros) << i;
  }
}

}  // namespace
}  // namespace tavrin
