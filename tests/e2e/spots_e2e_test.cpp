// The spots end to end: the real program skims a band keyed by ebook2cw
// (its receive audio a sound file), TLF, a contest logger we did not make,
// logs in to TAVRIN_SPOTS and shows the spotted call in its band map; and the
// station works that call from its own band map with Hamlib's rigctld as the
// rig: the call becomes the working call and the dial moves to zero beat.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>

#include "core/config.h"
#include "support/external_keyer.h"
#include "support/rig_daemon.h"
#include "support/terminal_session.h"

namespace tavrin::testing {
namespace {

constexpr auto kSpotLimit = std::chrono::seconds(90);
// Keyed at this pitch; the station's sidetone pitch is another, so that
// the zero beat moves the dial.
constexpr double kPitchHz = 600;
constexpr float kToneHz = 700;

// A station calling CQ, as a sound file in `folder`; empty with the reason.
std::string keyedCq(const TempFolder& folder, std::string& reason) {
  ExternalKeying keying;
  keying.text = "CQ CQ DE K2XYZ K2XYZ K    CQ CQ DE K2XYZ K2XYZ K";
  keying.wpm = 25;
  keying.pitchHz = kPitchHz;
  keying.sampleRate = 8000;
  keying.ogg = true;  // MP3 at this rate leaves images the skimmer may hear as stations
  return keyWithExternalKeyer(keying, folder.path().string(), reason);
}

// The station: its call, measured timing, the sidetone pitch the zero beat aims at.
void prepareStation(TerminalSession& station) {
  StationConfig config;
  config.myCall = "W1AW ";
  config.loopsPerSecond = 1000000;
  config.toneHz = kToneHz;
  station.folder().write("cw.dat", configFileText(config));
}

// A band map's row for the spot, in TLF's and in ours alike: the frequency
// with one decimal, the mark of its source or age, the call.  14025.6 is the
// dial (14.025 MHz) plus the 600 Hz pitch, give or take the pitch's error.
bool showsTheSpot(const std::string& screen) {
  static const std::regex kRow("1402[45]\\.[0-9] [ *] K2XYZ");
  return std::regex_search(screen, kRow);
}

// The call of the spot under the band map's bar, as its right-hand column
// shows it (row 4 from column 69).
std::string chosenCall(const std::string& screen) {
  size_t at = 0;
  for (int row = 1; row < 4 && at != std::string::npos; ++row) at = screen.find('\n', at) + 1;
  std::string line = screen.substr(at, screen.find('\n', at) - at);
  if (line.size() <= 68) return "";
  std::string call = line.substr(68);
  return call.substr(0, call.find(' '));
}

// From the main menu into keyboard mode.
void enterKeyboardMode(TerminalSession& station) {
  ASSERT_TRUE(station.waitForText("Working: NONE")) << station.screenText();
  station.pressKey("Left");
  ASSERT_TRUE(station.waitFor([](const std::string& s) { return s.find("Use Arrow keys") == std::string::npos; }))
      << station.screenText();
}

TEST(SpotsEndToEnd, TlfReadsTheSpottedCallInItsBandMap) {
  std::string reason;
  if (!externalKeyerPresent(reason)) GTEST_SKIP() << reason;
  if (!toolFound("tlf")) GTEST_SKIP() << "TLF is not installed (Debian package tlf)";
  TerminalSession station;
  std::string audio = keyedCq(station.folder(), reason);
  ASSERT_FALSE(audio.empty()) << reason;
  prepareStation(station);
  const int port = freeLoopbackPort();
  ASSERT_GT(port, 0);
  station.start({.environment = {{"TAVRIN_RX", audio},
                                 {"TAVRIN_FREQ", "14.025"},
                                 {"TAVRIN_SPOTS", std::to_string(port)}}});
  enterKeyboardMode(station);
  ASSERT_TRUE(TerminalSession::waitUntil([&] { return listening(port); })) << "TAVRIN_SPOTS is not served";

  // TLF logs in as a cluster client and shows its band map from the start.
  TerminalSession tlf;
  tlf.folder().write("logcfg.dat", "CALL=K1TLF\nCONTEST=qso\nLOGFILE=qso.log\nTELNETHOST=127.0.0.1\nTELNETPORT=" +
                                       std::to_string(port) + "\nCLUSTERLOGIN=K1TLF\nBANDMAP\n");
  tlf.start({.program = "tlf"});
  const bool shown = tlf.waitFor(
      [&](const std::string& screen) {
        if (screen.find("Press any key") != std::string::npos) tlf.pressKey("Space");
        return showsTheSpot(screen);
      },
      kSpotLimit);
  EXPECT_TRUE(shown) << tlf.screenText() << "\n--- the station ---\n" << station.screenText();
}

TEST(SpotsEndToEnd, WorkingTheSpotFromTheBandMapMovesRigctldsDialToZeroBeat) {
  std::string reason;
  if (!externalKeyerPresent(reason)) GTEST_SKIP() << reason;
  if (!toolFound("rigctld") || !toolFound("rigctl"))
    GTEST_SKIP() << "Hamlib's rigctld and rigctl are not installed (Debian package libhamlib-utils)";
  Rigctld rigctld;
  const int rigPort = freeLoopbackPort();
  ASSERT_TRUE(rigctld.start(rigPort)) << "rigctld did not start on port " << rigPort;
  ASSERT_TRUE(rigctld.control("F 14025000 M CW 500"));

  TerminalSession station;
  std::string audio = keyedCq(station.folder(), reason);
  ASSERT_FALSE(audio.empty()) << reason;
  prepareStation(station);
  station.start({.environment = {{"TAVRIN_RX", audio},
                                 {"TAVRIN_RIG", "rigctld:127.0.0.1:" + std::to_string(rigPort)}}});
  enterKeyboardMode(station);
  // Neither TAVRIN_SKIM nor TAVRIN_SPOTS: the skimmer starts as the map opens.
  station.pressKey("F10");
  ASSERT_TRUE(station.waitForText("BAND MAP")) << station.screenText();
  // The spot in the map (row 20's copy names the call sooner); the bar
  // opens on the spot nearest the dial.
  ASSERT_TRUE(station.waitFor(showsTheSpot, kSpotLimit)) << station.screenText();
  // Other rows may hold what the skimmer took for calls: the bar is taken to
  // the top, then down to K2XYZ, told by the chosen spot's call on the right.
  for (int i = 0; i < 15; ++i) station.pressKey("Up");
  for (int i = 0; i < 15 && chosenCall(station.screenText()) != "K2XYZ"; ++i) {
    const std::string before = station.screenText();
    station.pressKey("Down");
    station.waitFor([&](const std::string& screen) { return screen != before; }, std::chrono::seconds(2));
  }
  ASSERT_EQ(chosenCall(station.screenText()), "K2XYZ") << station.screenText();
  station.pressKey("Enter");
  EXPECT_TRUE(station.waitForText("<F4> Call K2XYZ")) << station.screenText();
  // Zero beat: the spot at 14025000 + 600 Hz, heard at the 700 Hz sidetone
  // pitch, puts the dial 100 Hz below where it was (CW: the dial below the
  // station by the pitch), within the pitch's error.
  long dial = 0;
  EXPECT_TRUE(TerminalSession::waitUntil([&] {
    dial = std::atol(rigctld.query("f").c_str());
    return dial != 14025000;
  })) << "the dial never moved";
  EXPECT_NEAR(static_cast<double>(dial), 14025000 + kPitchHz - kToneHz, 25.0);
}

}  // namespace
}  // namespace tavrin::testing
