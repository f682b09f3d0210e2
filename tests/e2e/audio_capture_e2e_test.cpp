// The real program capturing live audio through a real sound server: a
// private PulseAudio server with a null sink stands for the radio, a file
// played into the sink is copied from its monitor through TAVRIN_RX=audio:pulse
// (PortAudio's ALSA host, the ALSA plugin of the sound server), from the
// server's default source or the one PULSE_SOURCE names, keyed by our own
// generator or by ebook2cw; --list-audio names that device.  Skipped with
// the reason where no server can start.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/config.h"
#include "platform/audio_in/sound_file.h"
#include "support/audio_reception.h"
#include "support/external_keyer.h"
#include "support/sound_server.h"
#include "support/terminal_session.h"

namespace tavrin::testing {
namespace {

const std::string kText = "CQ DE K2XYZ K";

#ifdef TAVRIN_HAVE_PORTAUDIO
constexpr bool kSoundCardBuild = true;
#else
constexpr bool kSoundCardBuild = false;
#endif

TEST(AudioCaptureEndToEnd, ListAudioNamesTheSoundServersDevice) {
  if (!kSoundCardBuild) GTEST_SKIP() << "this build has no sound-card support (PortAudio was missing)";
  PrivateSoundServer server;
  std::string reason;
  if (!server.start(reason)) GTEST_SKIP() << reason;

  std::string output;
  ASSERT_EQ(server.runClient({TAVRIN_BINARY, "--list-audio"}, output), 0) << output;
  // One line a device: "<number>: <name> (<host>, <channels>, <rate> Hz)".
  bool pulse = false;
  size_t start = 0;
  for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = output.substr(start, end - start);
    int number = -1;
    char name[64] = {0};
    ASSERT_EQ(std::sscanf(line.c_str(), "%d: %63[^ (]", &number, name), 2) << line;
    EXPECT_GE(number, 0) << line;
    EXPECT_NE(line.find(" Hz)"), std::string::npos) << line;
    if (std::string(name) == "pulse") pulse = true;
  }
  EXPECT_TRUE(pulse) << output;
}

// The server's default source, or the one PULSE_SOURCE names for this program alone.
struct CaptureCase {
  const char* name;
  const char* sink;          // what the file is played into
  const char* pulseSource;   // "" for the server's default
  bool externalKeyer = false;  // the call keyed by ebook2cw rather than our own generator
};

class LiveCapture : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(LiveCapture, PlayedIntoTheServerIsDecodedFromTheMonitor) {
  const CaptureCase& c = GetParam();
  if (!kSoundCardBuild) GTEST_SKIP() << "this build has no sound-card support (PortAudio was missing)";
  PrivateSoundServer server;
  std::string reason;
  if (!server.start(reason)) GTEST_SKIP() << reason;

  TerminalSession session;
  StationConfig config;
  config.myCall = "W1AW ";
  config.speedWpm = 22;
  config.loopsPerSecond = 1000000;  // one wait step per microsecond: no calibration
  session.folder().write("cw.dat", configFileText(config));
  std::string recording;
  if (c.externalKeyer) {
    // The independent keyer's sound (its sine restarted at every element),
    // played by the server from the keyer's own file.
    if (!externalKeyerPresent(reason)) GTEST_SKIP() << reason;
    ExternalKeying keying;
    keying.text = kText;
    keying.wpm = 22;
    keying.pitchHz = 700;
    keying.sampleRate = 48000;
    keying.ogg = true;
    recording = keyWithExternalKeyer(keying, session.folder().path().string(), reason);
    ASSERT_FALSE(recording.empty()) << reason;
  } else {
    // The radio's audio: a second of quiet, the call, a second of quiet.
    std::vector<float> audio(48000, 0.0f);
    std::vector<float> keyed = keyedTextAudio(kText, 22, 48000, 700);
    audio.insert(audio.end(), keyed.begin(), keyed.end());
    audio.resize(audio.size() + 48000, 0.0f);
    std::string error;
    recording = (session.folder().path() / "radio.wav").string();
    ASSERT_TRUE(writeWaveFile(recording, audio, 48000, error)) << error;
  }

  TerminalSession::Options options;
  options.environment = server.clientEnvironment();
  options.environment.push_back({"TAVRIN_RX", "audio:pulse"});
  if (*c.pulseSource) options.environment.push_back({"PULSE_SOURCE", c.pulseSource});
  session.start(options);
  // A capture that cannot open is told before the first screen.
  ASSERT_TRUE(session.waitForText("Working: NONE")) << session.screenText();

  session.pressKey("Enter");
  session.sendKeys("k2xyz");
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText("<F4> Call K2XYZ"));
  session.pressKey("F9");
  ASSERT_TRUE(session.waitForText("RX ")) << session.screenText();

  ASSERT_TRUE(server.play(recording, c.sink, reason)) << reason;
  ASSERT_TRUE(session.waitForText("RECEIVE: " + kText, std::chrono::milliseconds(20000))) << session.screenText();
  session.sendKeys("x");
  ASSERT_TRUE(session.waitFor([](const std::string& screen) { return screen.find("RECEIVE:") == std::string::npos; }))
      << session.screenText();
}

INSTANTIATE_TEST_SUITE_P(
    Sources, LiveCapture,
    ::testing::Values(CaptureCase{"defaultSource", PrivateSoundServer::kSink, ""},
                      CaptureCase{"chosenByPulseSource", PrivateSoundServer::kOtherSink, "tavrin_sdr.monitor"},
                      CaptureCase{"keyedByEbook2cw", PrivateSoundServer::kSink, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin::testing
