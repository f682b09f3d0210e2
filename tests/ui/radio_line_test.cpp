// The radio on row 1 and the band key, on the simulated platform: what the
// rig reports (or the operator names with F11) shows beside the date and the
// time on the main screen in keyboard mode, and goes into station.radio.

#include <gtest/gtest.h>

#include <string>

#include "app/screen_flow.h"
#include "core/key_reader.h"
#include "core/radio_line.h"
#include "core/radio_source.h"
#include "core/station.h"
#include "log/capture.h"
#include "ui/keyed_text.h"

namespace tavrin::testing {
namespace {

// Drives the main screen on the simulated platform and reads back the mode and frequency cells of
// row 1. A test puts a reading into station.radio, scripts keys, calls run() and compares the
// cells; the last test calls updateClockLine directly instead. Menu item 13 puts the station in
// keyboard mode, where F11 works as the band key.
class RadioLineTest : public ::testing::Test {
 protected:
  RadioLineTest() { station().menuItem = 13; }
  Station& station() { return *w.station; }
  // SimulationEnded is the expected way out, so it is swallowed. The station and screen outlive
  // the run, which lets a test script more keys and run again.
  void run() {
    try {
      tavrin::runScreens(station(), Screen::MAIN_MENU);
    } catch (const SimulationEnded&) {
    }
  }
  // Screen columns count from 1 and string positions from 0, hence the -1. The padding is kept, so
  // expected values must fill the whole field.
  std::string modeAndBand() { return w.console.screen().rowText(1).substr(kRadioModeColumn - 1, kRadioModeWidth); }
  std::string frequency() {
    return w.console.screen().rowText(1).substr(kRadioFrequencyColumn - 1, kRadioFrequencyWidth);
  }
  static RadioReading rigSays(int64_t hz, const char* rigMode) {
    RigReport report;
    report.answering = true;
    report.answer.frequencyHz = hz;
    report.answer.mode = rigMode;
    return readingOfRig(report);
  }

  WatchedStation w;
};

TEST_F(RadioLineTest, WhatTheRigSaysIsShownAndAQuietRigIsTold) {
  struct Case {
    RadioReading reading;
    const char* modeAndBand;
    const char* frequency;
  };
  RadioReading quiet;
  quiet.fromRig = true;
  quiet.problem = "rigctld at localhost:4532 does not answer";
  const Case cases[] = {
      {rigSays(14025000, "CW"), "CW 20M  ", "14.025.00"},
      {rigSays(7030500, "CWR"), "CW 40M  ", " 7.030.50"},
      {rigSays(14250000, "USB"), "SSB 20M ", "14.250.00"},
      {quiet, "RIG?    ", "NO ANSWER"},
      {rigSays(144050000, "CW"), "CW 2M   ", "144.050.0"},
  };
  station().rigInUse = true;
  w.console.setIdleLimit(millis(500));  // looked at while the reading is fresh
  for (const Case& c : cases) {
    station().radio.update(c.reading);
    w.console.keyAfter(seconds(1), "x");
    run();
    EXPECT_EQ(modeAndBand(), c.modeAndBand);
    EXPECT_EQ(frequency(), c.frequency);
    // The title and the clock around them are whole.
    EXPECT_EQ(w.console.screen().rowText(1).substr(0, 10), "01-01-2026");
    EXPECT_NE(w.console.screen().rowText(1).find("TAVRIN MORSE PROGRAM Ver. 2.0 (C) 2026"), std::string::npos);
  }
}

// A rig that has not answered for two seconds (its thread still waiting on
// it) is not believed: row 1 says the reading is stale, and a contact
// captured then is logged without it, saying why.
TEST_F(RadioLineTest, ReadingNotRenewedForTwoSecondsIsShownStaleAndNotLogged) {
  station().rigInUse = true;
  station().workingCall = "K2XYZ ";
  w.console.setIdleLimit(millis(500));
  station().radio.update(rigSays(14025000, "CW"));
  w.console.keyAfter(seconds(3), "x");
  run();
  EXPECT_EQ(modeAndBand(), "STALE   ");
  EXPECT_EQ(frequency(), "14.025.00");
  captureContact(station());
  EXPECT_EQ(station().pendingReport, "Contact K2XYZ logged without its frequency: the rig has not answered for 3 s");
  std::string fields = w.folder.read("temp.more");
  EXPECT_EQ(fields.find("14.025"), std::string::npos) << fields;
  EXPECT_EQ(fields.find("20M"), std::string::npos) << fields;
}

TEST_F(RadioLineTest, F11NamesTheNextBandWithoutARig) {
  w.console.keyAfter(seconds(1), extendedKey(scan::F11));
  w.console.keyAfter(seconds(1), extendedKey(scan::F11));
  run();
  EXPECT_EQ(station().radio.reading().band, "80M");
  EXPECT_EQ(station().radio.reading().mode, "CW");
  EXPECT_FALSE(station().radio.reading().fromRig);
  EXPECT_EQ(modeAndBand(), "CW 80M  ");
  EXPECT_EQ(frequency(), "         ");
  EXPECT_EQ(w.console.windowText(), "") << "the window is left as it was";
}

TEST_F(RadioLineTest, F11DropsANamedFrequencyAndLeavesTheRigsBandAlone) {
  std::vector<std::string> messages;
  // The frequency alone settles the band: 14.025 is in 20M, so one F11 steps to 17M. The old
  // frequency would be wrong there and is cleared to 0.
  station().namedRadio = nameRadio("", "14.025", messages);
  station().radio.update(readingOfNamed(station().namedRadio));
  w.console.keyAfter(seconds(1), "x");
  run();
  EXPECT_EQ(frequency(), "14.025.00");
  w.console.keyAfter(seconds(1), extendedKey(scan::F11));
  run();
  EXPECT_EQ(station().radio.reading().band, "17M");
  EXPECT_EQ(station().radio.reading().frequencyHz, 0);
  EXPECT_EQ(frequency(), "         ");

  // With a rig in use the same key must not step, so the band stays at 40M.
  station().rigInUse = true;
  station().radio.update(rigSays(7030000, "CW"));
  w.console.keyAfter(seconds(1), extendedKey(scan::F11));
  run();
  EXPECT_EQ(station().radio.reading().band, "40M");
}

TEST_F(RadioLineTest, WhatAScreenWritesThereItselfIsLeftAlone) {
  station().radio.update(rigSays(14025000, "CW"));
  updateClockLine(station());
  EXPECT_EQ(modeAndBand(), "CW 20M  ");
  // Exactly eight characters, covering every mode cell. The next update would otherwise put CW 40M
  // there.
  w.console.writeTextAt(1, kRadioModeColumn, "A TITLE!");
  station().radio.update(rigSays(7030000, "CW"));
  updateClockLine(station());
  EXPECT_EQ(modeAndBand(), "A TITLE!");
  EXPECT_EQ(frequency(), " 7.030.00") << "its own cells still follow the rig";
}

}  // namespace
}  // namespace tavrin::testing
