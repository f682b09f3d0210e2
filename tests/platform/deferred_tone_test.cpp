// The sidetone whose device opens on a thread of its own: what the keying
// asked for before the device was open is what the device is set to, and
// afterwards the keying's calls go straight to it.

#include "platform/sidetone/deferred_tone.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/setup/sim_platform.h"

namespace tavrin {
namespace {

// A device that notes every call, and an opener held back until the test
// lets it go on (so "before the device is open" is a sure moment).
struct HeldOpening {
  SimClock clock;
  RecordingTone* device = nullptr;  // owned by the deferred tone once open
  std::promise<bool> go;            // true: the device opens; false: it cannot
  std::unique_ptr<DeferredTone> tone;

  explicit HeldOpening(const std::string& failureReport = "TAVRIN_TONE=audio: ") {
    std::shared_future<bool> allowed = go.get_future().share();
    tone = std::make_unique<DeferredTone>(
        [this, allowed](std::string& reason) -> std::unique_ptr<ToneBackend> {
          if (!allowed.get()) {
            reason = "no sound output device";
            return nullptr;
          }
          auto opened = std::make_unique<RecordingTone>(clock);
          device = opened.get();
          return opened;
        },
        failureReport);
    tone->beginOpening();
  }
  std::vector<int> pitches() const {
    std::vector<int> hz;
    for (const ToneEvent& e : device->events()) hz.push_back(e.hz);
    return hz;
  }
};

struct BeforeOpenCase {
  const char* name;
  std::vector<int> asked;     // start(hz) for hz > 0, stop() for 0, in order, before the device opens
  std::vector<int> afterOpen;  // what the device is set to as it opens
};

class AskedBeforeOpenTest : public ::testing::TestWithParam<BeforeOpenCase> {};

TEST_P(AskedBeforeOpenTest, TheDeviceOpensToTheLastWish) {
  const BeforeOpenCase& c = GetParam();
  HeldOpening opening;
  for (int hz : c.asked) {
    if (hz > 0) opening.tone->start(hz);
    else opening.tone->stop();
  }
  EXPECT_EQ(opening.tone->describe(), "opening");
  opening.go.set_value(true);
  ASSERT_TRUE(opening.tone->waitUntilOpen());
  EXPECT_EQ(opening.pitches(), c.afterOpen);
  EXPECT_EQ(opening.tone->describe(), "recorded");
  // From now on straight to the device.
  opening.tone->start(600);
  opening.tone->stop();
  std::vector<int> expected = c.afterOpen;
  expected.push_back(600);
  expected.push_back(0);
  EXPECT_EQ(opening.pitches(), expected);
  EXPECT_EQ(opening.tone->takeFault(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Wishes, AskedBeforeOpenTest,
    ::testing::Values(BeforeOpenCase{"Nothing", {}, {0}},
                      BeforeOpenCase{"AToneStillSounding", {700}, {700}},
                      BeforeOpenCase{"AToneOverAlready", {700, 0}, {0}},
                      BeforeOpenCase{"ANewPitch", {700, 0, 500}, {500}}),
    [](const ::testing::TestParamInfo<BeforeOpenCase>& info) { return std::string(info.param.name); });

TEST(DeferredToneTest, ADeviceThatCannotOpenIsToldOnlyWhenAskedFor) {
  for (const std::string report : {"TAVRIN_TONE=audio: ", ""}) {
    HeldOpening opening(report);
    opening.tone->start(700);
    opening.go.set_value(false);
    EXPECT_FALSE(opening.tone->waitUntilOpen());
    opening.tone->stop();  // harmless: nothing sounds
    opening.tone->emergencyStop();
    EXPECT_EQ(opening.tone->takeFault(),
              report.empty() ? "" : "TAVRIN_TONE=audio: no sound output device; the sidetone is silent this run.");
    EXPECT_EQ(opening.tone->takeFault(), "");  // once
    EXPECT_EQ(opening.tone->describe(), "none (no sound output device)");
  }
}

TEST(DeferredToneTest, EmergencyStopBeforeOpenLeavesItSilent) {
  HeldOpening opening;
  opening.tone->start(700);
  opening.tone->emergencyStop();
  opening.go.set_value(true);
  ASSERT_TRUE(opening.tone->waitUntilOpen());
  EXPECT_EQ(opening.pitches(), std::vector<int>{0});
}

// The keying switching the tone while the device opens, whichever comes
// first: the device ends as the keying left it, and is never called from
// both threads at once (the recording device would show it under a race
// detector).
TEST(DeferredToneTest, SwitchedWhileOpeningEndsAsTheKeyingLeftIt) {
  for (int last : {0, 900}) {
    HeldOpening opening;
    opening.go.set_value(true);
    for (int i = 0; i < 20000; ++i) {
      if (i % 2) opening.tone->stop();
      else opening.tone->start(700 + i % 7);
    }
    if (last) opening.tone->start(last);
    else opening.tone->stop();
    ASSERT_TRUE(opening.tone->waitUntilOpen());
    ASSERT_FALSE(opening.pitches().empty());
    EXPECT_EQ(opening.pitches().back(), last);
  }
}

}  // namespace
}  // namespace tavrin
