// The receive line with the station's own keying held out: what the decoder
// is given for each arrangement of the line's changes and the key's edges.

#include "cw/listen/reception/held_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin {
namespace {

// These readings also stand as digits in the strings the two late-knowledge tests expect, such as
// "900:1", so changing a value here means changing those strings too.
constexpr int kIdle = 0;
constexpr int kMark = 1;

// One arrangement and what must come out of it, all times in microseconds on one scale. A hold
// runs from a key down to the last key up plus the hang: down at 1000, up at 1100 and a hang of
// 300 hold 1000 to 1400. Both lists are read front to back by time, so each must be in time order.
struct HeldCase {
  const char* name;
  int64_t hangMicros;
  int64_t settleMicros;
  std::vector<LineChange> line;  // the opening first
  std::vector<KeyEdge> edges;
  std::vector<HeldLine::Change> expected;
};

// Turns the changes into one line of text, so that a mismatch prints both sequences readably; a
// mark ended by the keying rather than by the line shows as "600:0cut ".
std::string describe(const std::vector<HeldLine::Change>& changes) {
  std::string text;
  for (const HeldLine::Change& c : changes)
    text += std::to_string(c.change.micros) + ":" + std::to_string(c.change.reading) + (c.cutMark ? "cut " : " ");
  return text;
}

class HeldLineTest : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldLineTest, PassesOnTheLineWithTheKeyingHeldOut) {
  const HeldCase& c = GetParam();
  // Told all at once, and told bit by bit as a listener learns it: the same.
  for (int64_t step : {int64_t{100000}, int64_t{7}}) {
    HeldLine held(kIdle);
    held.setHangMicros(c.hangMicros);
    held.setSettleMicros(c.settleMicros);
    std::vector<HeldLine::Change> out;
    size_t nextLine = 0, nextEdge = 0;
    // The long step goes round twice: only what is stamped 0 is told first, then all the rest
    // together at 100000. The step of 7 ends at 99995, so a case with later times would not be
    // told in full.
    for (int64_t known = 0; known <= 100000; known += step) {
      while (nextLine < c.line.size() && c.line[nextLine].micros <= known) held.lineChanged(c.line[nextLine++]);
      while (nextEdge < c.edges.size() && c.edges[nextEdge].micros <= known) held.keyEdge(c.edges[nextEdge++]);
      // Comes after everything stamped up to this moment is told, because what is passed on cannot
      // be taken back. Within a step the line's changes go in before the edges whatever their
      // times, so the result must rest on the time stamps, not on the order of the calls.
      held.advanceTo(known, out);
    }
    EXPECT_EQ(describe(out), describe(c.expected)) << "told every " << step << " us";
  }
}

// The two settle cases differ in the pause after the first hold ends at 1400. A key down at 2300
// comes 900 later, under the settle time of 1000, so the mark at 1500 is dropped; one at 2500
// comes 1100 later, so the line is passed on from 1400.
INSTANTIATE_TEST_SUITE_P(
    Arrangements, HeldLineTest,
    ::testing::Values(
        HeldCase{"NoKeyingPassesTheLineAsItIs", 300, 0,
                 {{0, kIdle}, {100, kMark}, {200, kIdle}},
                 {},
                 {{{0, kIdle}}, {{100, kMark}}, {{200, kIdle}}}},
        HeldCase{"OwnSignalLaggingTheKeyIsHeldOut", 300, 0,
                 {{0, kIdle}, {1020, kMark}, {1130, kIdle}},
                 {{1000, true}, {1100, false}},
                 {{{0, kIdle}}}},
        HeldCase{"KeyDownInsideTheHangKeepsOneHold", 300, 0,
                 {{0, kIdle}, {1020, kMark}, {1130, kIdle}, {1320, kMark}, {1450, kIdle}},
                 {{1000, true}, {1100, false}, {1300, true}, {1400, false}},
                 {{{0, kIdle}}}},
        HeldCase{"AMarkGoingOnAtTheHangsEndIsPassedOnAtOnce", 300, 0,
                 {{0, kIdle}, {1200, kMark}, {1600, kIdle}},
                 {{1000, true}, {1100, false}},
                 {{{0, kIdle}}, {{1400, kMark}}, {{1600, kIdle}}}},
        HeldCase{"AMarkStartingAfterTheHangIsWhole", 300, 0,
                 {{0, kIdle}, {1500, kMark}, {1600, kIdle}},
                 {{1000, true}, {1100, false}},
                 {{{0, kIdle}}, {{1500, kMark}}, {{1600, kIdle}}}},
        HeldCase{"AKeyDownCutsTheOtherStationsMarkShort", 300, 0,
                 {{0, kIdle}, {500, kMark}, {800, kIdle}},
                 {{600, true}, {700, false}},
                 {{{0, kIdle}}, {{500, kMark}}, {{600, kIdle}, true}}},
        HeldCase{"NoHangHoldsOnlyWhileTheKeyIsDown", 0, 0,
                 {{0, kIdle}, {1020, kMark}, {1130, kIdle}},
                 {{1000, true}, {1100, false}},
                 {{{0, kIdle}}, {{1100, kMark}}, {{1130, kIdle}}}},
        HeldCase{"APauseShorterThanTheSettleTimeIsPartOfTheSending", 300, 1000,
                 {{0, kIdle}, {1500, kMark}, {1600, kIdle}, {3000, kMark}, {3100, kIdle}},
                 {{1000, true}, {1100, false}, {2300, true}, {2400, false}},
                 {{{0, kIdle}}, {{3000, kMark}}, {{3100, kIdle}}}},
        HeldCase{"AfterTheSettleTimeTheLineIsPassedOnFromTheHangsEnd", 300, 1000,
                 {{0, kIdle}, {1200, kMark}, {1600, kIdle}, {1700, kMark}, {1800, kIdle}},
                 {{1000, true}, {1100, false}, {2500, true}, {2600, false}},
                 {{{0, kIdle}}, {{1400, kMark}}, {{1600, kIdle}}, {{1700, kMark}}, {{1800, kIdle}}}},
        HeldCase{"TheOpeningIsPassedOnWhateverItReads", 300, 0,
                 {{0, kMark}, {50, kIdle}},
                 {},
                 {{{0, kMark}}, {{50, kIdle}}}}),
    [](const ::testing::TestParamInfo<HeldCase>& info) { return std::string(info.param.name); });

// A key edge learnt after the line was already passed on beyond it holds
// from there on; edges lost to a reader that fell behind hold the whole
// span they may have covered.
TEST(HeldLineLateKnowledge, AHoldLearntLateStartsWhereThePassingStood) {
  HeldLine held(kIdle);
  held.setHangMicros(300);
  std::vector<HeldLine::Change> out;
  held.lineChanged({0, kIdle});
  held.lineChanged({900, kMark});
  held.advanceTo(1000, out);
  // The line has been passed on up to 1000, mark included, so this earlier edge can only cut the
  // mark at 1000, not at 950.
  held.keyEdge({950, true});
  held.keyEdge({1050, false});
  // The hold lasts until 1050 + 300 = 1350, so the mark's real end falls inside it and adds no
  // second change to idle.
  held.lineChanged({1200, kIdle});
  held.lineChanged({1500, kMark});
  held.advanceTo(2000, out);
  EXPECT_EQ(describe(out), "0:0 900:1 1000:0cut 1500:1 ");
}

TEST(HeldLineLateKnowledge, LostEdgesHoldFromTheLastEdgeKnown) {
  HeldLine held(kIdle);
  held.setHangMicros(300);
  std::vector<HeldLine::Change> out;
  held.lineChanged({0, kIdle});
  held.keyEdge({100, true});
  held.keyEdge({200, false});
  held.advanceTo(250, out);
  // Edges between 200 and 5000 were overwritten; the oldest left is at 5000.
  held.keyEdgesLost(5000);
  // The first key up edge that is left starts a new hang, which ends at 5000 + 300 = 5300.
  held.keyEdge({5000, false});
  // This mark lies well past 500, where the hang after the key up at 200 would have ended; it
  // stays out only because the lost span is held.
  held.lineChanged({3000, kMark});
  held.lineChanged({3100, kIdle});
  held.lineChanged({5400, kMark});
  held.advanceTo(6000, out);
  EXPECT_EQ(describe(out), "0:0 5400:1 ");
}

}  // namespace
}  // namespace tavrin
