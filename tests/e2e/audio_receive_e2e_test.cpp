// The real program in a real terminal receiving from a sound file
// (TAVRIN_RX): F9 in keyboard mode decodes the recording in the operating
// window, and the status row above it shows the tone's pitch.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "core/config.h"
#include "platform/audio_in/sound_file.h"
#include "support/audio_reception.h"
#include "support/terminal_session.h"

namespace tavrin::testing {
namespace {

// Row 20 of a screen dump shows "RX <pitch> Hz" with the pitch near 700.
bool statusRowShowsPitch(const std::string& screen) {
  std::istringstream lines(screen);
  std::string line;
  for (int row = 1; row <= 20 && std::getline(lines, line); ++row) {
    if (row != 20) continue;
    int hz = 0;
    return std::sscanf(line.c_str(), "RX %d Hz", &hz) == 1 && hz >= 690 && hz <= 710 &&
           line.find("SNR") != std::string::npos;
  }
  return false;
}

TEST(AudioReceiveEndToEnd, SoundFileIsDecodedAndThePitchShown) {
  TerminalSession session;
  StationConfig config;
  config.myCall = "W1AW ";
  config.speedWpm = 22;
  config.loopsPerSecond = 1000000;  // one wait step per microsecond: no calibration
  session.folder().write("cw.dat", configFileText(config));

  std::string error;
  const std::filesystem::path recording = session.folder().path() / "radio.wav";
  ASSERT_TRUE(writeWaveFile(recording.string(), keyedTextAudio("CQ DE K2XYZ K", 22, 8000, 700), 8000, error))
      << error;

  TerminalSession::Options options;
  options.environment.push_back({"TAVRIN_RX", recording.string()});
  session.start(options);
  ASSERT_TRUE(session.waitForText("Working: NONE")) << session.screenText();

  session.pressKey("Enter");
  session.sendKeys("k2xyz");
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText("<F4> Call K2XYZ"));

  session.pressKey("F9");
  ASSERT_TRUE(session.waitFor(statusRowShowsPitch, std::chrono::milliseconds(30000))) << session.screenText();
  ASSERT_TRUE(session.waitForText("RECEIVE: CQ DE K2XYZ K", std::chrono::milliseconds(30000)))
      << session.screenText();

  // Any key ends reception; the window and the status row are cleared.
  session.sendKeys("x");
  ASSERT_TRUE(session.waitFor([](const std::string& screen) {
    return screen.find("RECEIVE:") == std::string::npos && screen.find("RX ") == std::string::npos;
  })) << session.screenText();
}

}  // namespace
}  // namespace tavrin::testing
