/*
 * Runs chooseSpotSettings over a table of the three setting texts and compares the settings chosen
 * and the messages told. A value that is not accepted leaves its default in force and adds one
 * message, and the other settings are not disturbed.
 */
#include "app/spot_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin::testing {
namespace {

struct SpotSettingsCase {
  const char* spots;
  const char* age;
  const char* skim;
  bool serve;
  // Host and port are compared only in rows that serve; elsewhere they are fillers.
  const char* host;
  int port;
  int64_t lifetimeMinutes;
  SkimChoice skimChoice;
  const char* told;  // the start of the one line told, "" for none
};

TEST(SpotSettings, WhatEachTakesAndWhatIsToldOfTheRest) {
  const SpotSettingsCase cases[] = {
      {"", "", "", false, "127.0.0.1", 0, 15, SkimChoice::WHEN_WANTED, ""},
      {"7300", "10", "on", true, "127.0.0.1", 7300, 10, SkimChoice::ON, ""},
      {"0.0.0.0:7373", "1440", "OFF", true, "0.0.0.0", 7373, 1440, SkimChoice::OFF, ""},
      {"cluster", "", "", false, "127.0.0.1", 0, 15, SkimChoice::WHEN_WANTED,
       "TAVRIN_SPOTS=cluster: not a port (1 to 65535) or HOST:PORT; no spots are served"},
      {"99999", "", "", false, "127.0.0.1", 0, 15, SkimChoice::WHEN_WANTED, "TAVRIN_SPOTS=99999: not a port"},
      {"", "0", "", false, "127.0.0.1", 0, 15, SkimChoice::WHEN_WANTED,
       "TAVRIN_SPOT_AGE=0: not whole minutes from 1 to 1440; spots stay 15 minutes"},
      {"", "2.5", "", false, "127.0.0.1", 0, 15, SkimChoice::WHEN_WANTED, "TAVRIN_SPOT_AGE=2.5: not whole minutes"},
      {"", "", "always", false, "127.0.0.1", 0, 15, SkimChoice::WHEN_WANTED, "TAVRIN_SKIM=always: not on or off"},
  };
  for (const SpotSettingsCase& c : cases) {
    std::vector<std::string> messages;
    SpotSettings settings = chooseSpotSettings(c.spots, c.age, c.skim, messages);
    EXPECT_EQ(settings.serve, c.serve) << c.spots;
    if (c.serve) {
      EXPECT_EQ(settings.address.host, c.host) << c.spots;
      EXPECT_EQ(settings.address.port, c.port) << c.spots;
    }
    // The minutes are 64-bit, which keeps the product from overflowing: 1440 minutes are
    // 86,400,000,000 microseconds, beyond 32 bits.
    EXPECT_EQ(settings.lifetimeMicros, c.lifetimeMinutes * 60 * 1000000) << c.age;
    EXPECT_EQ(settings.skim, c.skimChoice) << c.skim;
    if (*c.told) {
      // Stops the test before messages[0] is read from an empty list, and also catches a second
      // message.
      ASSERT_EQ(messages.size(), 1u) << c.spots << c.age << c.skim;
      EXPECT_EQ(messages[0].rfind(c.told, 0), 0u) << messages[0];
    } else {
      EXPECT_TRUE(messages.empty()) << messages.front();
    }
  }
}

}  // namespace
}  // namespace tavrin::testing
