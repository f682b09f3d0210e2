// The real program in a real terminal receiving from a sound file
// (TAVRIN_RX): F9 in keyboard mode decodes the recording in the operating
// window, and the status row above it shows the tone's pitch; with
// TAVRIN_LISTEN=always the recording is decoded from the moment keyboard
// mode opens, while the operator types.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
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

// Row 20 of a screen dump.
std::string rowOf(const std::string& screen, int number) {
  std::istringstream lines(screen);
  std::string line;
  for (int row = 1; std::getline(lines, line); ++row)
    if (row == number) return line;
  return "";
}

TEST(AudioReceiveEndToEnd, ListeningAllTheTimeCopiesWhileTheOperatorTypes) {
  TerminalSession session;
  StationConfig config;
  config.myCall = "W1AW ";
  config.speedWpm = 22;
  config.loopsPerSecond = 1000000;
  session.folder().write("cw.dat", configFileText(config));

  // The other station calls, pauses while the operator answers, and comes back.
  std::string error;
  const std::filesystem::path recording = session.folder().path() / "radio.wav";
  std::vector<float> audio = keyedTextAudio("CQ DE K2XYZ K", 22, 8000, 700);
  audio.resize(audio.size() + 8000 * 3, 0.0f);
  std::vector<float> reply = keyedTextAudio("R TNX 599", 22, 8000, 700);
  audio.insert(audio.end(), reply.begin(), reply.end());
  ASSERT_TRUE(writeWaveFile(recording.string(), audio, 8000, error)) << error;

  TerminalSession::Options options;
  options.environment.push_back({"TAVRIN_RX", recording.string()});
  options.environment.push_back({"TAVRIN_LISTEN", "always"});
  session.start(options);
  ASSERT_TRUE(session.waitForText("Working: NONE")) << session.screenText();
  session.pressKey("Enter");
  session.sendKeys("k2xyz");
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText("<F4> Call K2XYZ"));

  // No F9: the call scrolls onto row 20 as it is decoded.
  ASSERT_TRUE(session.waitFor([](const std::string& screen) { return rowOf(screen, 20) == "CQ DE K2XYZ K"; },
                              std::chrono::milliseconds(30000)))
      << session.screenText();
  // The operator answers while listening; the answer is keyed as ever.
  session.sendKeys("ee");
  ASSERT_TRUE(TerminalSession::waitUntil([&] { return session.traceLines().size() >= 6; }))
      << "two dots keyed: " << session.traceLines().size() << " port writes";
  ASSERT_TRUE(session.waitFor(
      [](const std::string& screen) { return rowOf(screen, 20).find("TNX 599") != std::string::npos; },
      std::chrono::milliseconds(30000)))
      << session.screenText();
  EXPECT_TRUE(std::regex_match(rowOf(session.screenText(), 20), std::regex("CQ DE K2XYZ K +R TNX 599")))
      << rowOf(session.screenText(), 20);

  // Leaving keyboard mode ends the transcript's lines: RX, TX, RX.
  session.pressKey("Up");
  ASSERT_TRUE(TerminalSession::waitUntil([&] {
    std::ifstream in(session.folder().path() / "transcript.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("TNX 599") != std::string::npos && text.back() == '\n';
  })) << session.folder().read("transcript.txt");
  std::istringstream transcript(session.folder().read("transcript.txt"));
  std::vector<std::string> kinds;
  for (std::string line; std::getline(transcript, line);) kinds.push_back(line.substr(20));
  ASSERT_EQ(kinds.size(), 3u) << session.folder().read("transcript.txt");
  EXPECT_TRUE(std::regex_match(kinds[0], std::regex("RX CQ DE K2XYZ K ?"))) << kinds[0];
  EXPECT_EQ(kinds[1], "TX EE");
  EXPECT_TRUE(std::regex_match(kinds[2], std::regex("RX R TNX 599 ?"))) << kinds[2];
}

// The terminal closes (SIGHUP) while an over is being copied: what row 20
// showed of it is in the transcript, though the over never ended.
TEST(AudioReceiveEndToEnd, OverOpenWhenTheTerminalClosesIsInTheTranscript) {
  TerminalSession session;
  StationConfig config;
  config.myCall = "W1AW ";
  config.speedWpm = 22;
  config.loopsPerSecond = 1000000;
  session.folder().write("cw.dat", configFileText(config));
  std::string error;
  const std::filesystem::path recording = session.folder().path() / "radio.wav";
  ASSERT_TRUE(writeWaveFile(recording.string(),
                            keyedTextAudio("CQ DE K2XYZ K2XYZ K2XYZ CQ CQ CQ DE K2XYZ K2XYZ K2XYZ PSE K", 22, 8000, 700),
                            8000, error))
      << error;
  TerminalSession::Options options;
  options.environment.push_back({"TAVRIN_RX", recording.string()});
  options.environment.push_back({"TAVRIN_LISTEN", "always"});
  session.start(options);
  ASSERT_TRUE(session.waitForText("Working: NONE")) << session.screenText();
  session.pressKey("Left");  // keyboard mode: the listening starts
  ASSERT_TRUE(session.waitFor([](const std::string& screen) { return rowOf(screen, 20).find("CQ DE K2XYZ") == 0; },
                              std::chrono::milliseconds(30000)))
      << session.screenText();
  std::string shown = rowOf(session.screenText(), 20);
  session.closeTerminal();
  ASSERT_TRUE(session.waitForExit());
  std::string transcript = session.folder().read("transcript.txt");
  size_t rx = transcript.find(" RX CQ DE K2XYZ");
  ASSERT_NE(rx, std::string::npos) << transcript;
  EXPECT_EQ(transcript.back(), '\n') << transcript;
  EXPECT_GE(transcript.size() - rx - 4, shown.size()) << "less than was shown: " << shown << "\n" << transcript;
}

}  // namespace
}  // namespace tavrin::testing
