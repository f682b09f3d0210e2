/*
 * Feeds a SpotStore spots at times the tests make up, then compares what spotsAt gives for a
 * chosen moment. Merging is checked by turning the list into one text of calls and positions,
 * ageing by collecting the calls, ages and newest marks. The tests read no clock: the times passed
 * to add and spotsAt stand for it, in microseconds.
 */
#include "core/spot_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin::testing {
namespace {

constexpr int64_t kSecond = 1000000;

Spot onDial(const std::string& call, double khz) {
  Spot spot;
  spot.call = call;
  spot.dialKnown = true;
  spot.frequencyKhz = khz;
  return spot;
}

Spot atPitch(const std::string& call, float hz) {
  Spot spot;
  spot.call = call;
  spot.pitchHz = hz;
  return spot;
}

// Keeps the store's order, so a wrong sort fails too. Positions are whole Hz: 14025.36 kHz shows
// as 14025360, a spot without a dial as its pitch.
std::string shown(const std::vector<MappedSpot>& spots) {
  std::string text;
  for (const MappedSpot& s : spots) text += (text.empty() ? "" : " ") + s.spot.call + "@" + std::to_string(static_cast<int>(spotPositionHz(s.spot)));
  return text;
}

struct MergeCase {
  const char* name;
  std::vector<Spot> heard;  // one second apart
  const char* expected;
};

TEST(SpotStoreTest, TheSameCallNearTheSameFrequencyIsOneSpotAtItsLatestHearing) {
  // Hearings 60 or 40 Hz apart merge and the later position stays; 150 Hz apart they do not. A 700
  // Hz pitch and a 0.7 kHz dial give the same number yet stay two spots.
  const MergeCase cases[] = {
      {"heard again 60 Hz away", {onDial("K2XYZ", 14025.30), onDial("K2XYZ", 14025.36)}, "K2XYZ@14025360"},
      {"heard again 150 Hz away", {onDial("K2XYZ", 14025.30), onDial("K2XYZ", 14025.45)},
       "K2XYZ@14025300 K2XYZ@14025450"},
      {"another call on the same frequency",
       {onDial("K2XYZ", 14025.30), onDial("W1AW", 14025.30)},
       "K2XYZ@14025300 W1AW@14025300"},
      {"lowest first whatever the order heard",
       {onDial("W1AW", 14031.0), onDial("K2XYZ", 14002.5), onDial("N3ABC", 14015.0)},
       "K2XYZ@14002500 N3ABC@14015000 W1AW@14031000"},
      {"a pitch is never a dial frequency", {atPitch("K2XYZ", 700), onDial("K2XYZ", 0.7)}, "K2XYZ@700 K2XYZ@700"},
      {"pitches merge as frequencies do", {atPitch("K2XYZ", 700), atPitch("K2XYZ", 740)}, "K2XYZ@740"},
  };
  for (const MergeCase& c : cases) {
    SpotStore store;
    int64_t now = 0;
    for (const Spot& spot : c.heard) store.add(spot, now += kSecond);
    EXPECT_EQ(shown(store.spotsAt(now)), c.expected) << c.name;
  }
}

TEST(SpotStoreTest, SpotsAgeFromTheirLastHearingTheNewestIsMarkedAndTheyGoAfterTheirLifetime) {
  SpotStore store(10 * 60 * kSecond);
  store.add(onDial("K2XYZ", 14025.3), 0);
  store.add(onDial("W1AW", 14030.0), 30 * kSecond);
  store.add(onDial("N3ABC", 14010.0), 200 * kSecond);
  // K2XYZ is heard again at 400 s: young again, and the newest.
  store.add(onDial("K2XYZ", 14025.32), 400 * kSecond);
  struct Look {
    int64_t at;
    const char* calls;
    std::vector<SpotAge> ages;
    const char* newest;
  };
  // With a lifetime of 600 s, W1AW, heard at 30 s, is still there at 629 s (age 599) and gone at
  // 630 s: an age equal to the lifetime is already too old. At 420 s the ages are 220, 20 and 390
  // s, in the order listed.
  const Look looks[] = {
      {420 * kSecond, "N3ABC K2XYZ W1AW", {SpotAge::RECENT, SpotAge::FRESH, SpotAge::OLD}, "K2XYZ"},
      {629 * kSecond, "N3ABC K2XYZ W1AW", {SpotAge::OLD, SpotAge::RECENT, SpotAge::OLD}, "K2XYZ"},
      {630 * kSecond, "N3ABC K2XYZ", {SpotAge::OLD, SpotAge::RECENT}, "K2XYZ"},
      {1000 * kSecond, "", {}, ""},
  };
  for (const Look& look : looks) {
    std::vector<MappedSpot> spots = store.spotsAt(look.at);
    std::string calls, newest;
    std::vector<SpotAge> ages;
    for (const MappedSpot& s : spots) {
      calls += (calls.empty() ? "" : " ") + s.spot.call;
      ages.push_back(s.age);
      // Appended, not assigned, so a second spot marked newest would lengthen the text and fail
      // the comparison.
      if (s.newest) newest += s.spot.call;
    }
    EXPECT_EQ(calls, look.calls) << look.at;
    EXPECT_EQ(ages, look.ages) << look.at;
    EXPECT_EQ(newest, look.newest) << look.at;
  }
}

}  // namespace
}  // namespace tavrin::testing
