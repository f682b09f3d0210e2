// Row 20 while receiving: what the tone detector hears and the received
// speed, rewritten as reception goes on, blank again when it ends; nothing
// else on the screen moves.

#include <gtest/gtest.h>
#include <fcntl.h>

#include <string>

#include "cw/generate/signal_generator.h"
#include "cw/listen/reception/receive_status.h"
#include "cw/listen/reception/receiver.h"
#include "platform/audio_in/sound_file.h"
#include "support/audio_reception.h"
#include "support/external_keyer.h"
#include "support/sim_station.h"

namespace tavrin {
namespace {

using testing::AudioReception;
using testing::keyedTextAudio;

struct TextCase {
  const char* name;
  ReceiveFigures figures;
  float wpm;
  std::string shown;
};

class StatusText : public ::testing::TestWithParam<TextCase> {};

TEST_P(StatusText, SaysWhatIsKnown) {
  const TextCase& c = GetParam();
  EXPECT_EQ(receiveStatusText(c.figures, c.wpm), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Figures, StatusText,
    ::testing::Values(
        TextCase{"audioWithSpeed", {true, true, 712.4f, 13.6f, 15.2f}, 23.3f, "RX 712 Hz  SNR 14 dB  [#####...]  23 WPM"},
        TextCase{"audioBeforeSpeed", {true, true, 700, -3, 2}, 0, "RX 700 Hz  SNR -3 dB  [#.......]"},
        TextCase{"loudBarIsFull", {true, true, 1000, 30, 60}, 0, "RX 1000 Hz  SNR 30 dB  [########]"},
        TextCase{"sixtyIsStillAFigure", {true, true, 700, 60, 60}, 0, "RX 700 Hz  SNR 60 dB  [########]"},
        // A tone over digital silence: no noise is not an infinite SNR.
        TextCase{"toneOverSilence", {true, true, 700, 164.2f, 60}, 0, "RX 700 Hz  SNR >60 dB  [########]"},
        TextCase{"noToneYet", {true, false, 0, 0, 0}, 0, "RX --- Hz  no tone yet"},
        TextCase{"portWithSpeed", {false, false, 0, 0, 0}, 18, "RX 18 WPM"},
        TextCase{"portBeforeSpeed", {false, false, 0, 0, 0}, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The screen as it stands part-way through a reception: F1 runs the abort
// routine between two steps, and reception goes on after it.
class StatusRow : public ::testing::Test {
 protected:
  void lookAt(double seconds) {
    AudioReception& r = reception;
    r.sim.console.abortKeyTrap(true);
    r.sim.console.setAbortRoutine([&r, this] { during = r.sim.console.screen().dump(); });
    r.sim.console.keyAt(r.sim.clock.monotonicMicros() + static_cast<int64_t>(seconds * 1e6), extendedKey(scan::F1));
  }
  static std::string row(const std::string& dump, int number) {
    size_t at = 0;
    for (int r = 1; r < number; ++r) at = dump.find('\n', at) + 1;
    return dump.substr(at, dump.find('\n', at) - at);
  }

  AudioReception reception{20, 800};
  std::string during;
};

TEST_F(StatusRow, ShowsThePitchAndTheSpeedWhileReceivingFromAudio) {
  const std::string before = reception.sim.console.screen().dump();
  std::vector<float> audio = keyedTextAudio("CQ CQ CQ DE K2XYZ K2XYZ K", 20, 8000, 650);
  lookAt(audio.size() / 8000.0 * 0.8);
  EXPECT_EQ(reception.receive(audio, 8000), "CQ CQ CQ DE K2XYZ K2XYZ K");
  ASSERT_FALSE(during.empty());
  int hz = 0, wpm = 0;
  char snr[8] = {0}, bar[16] = {0};
  const std::string status = row(during, 20);
  ASSERT_EQ(std::sscanf(status.c_str(), "RX %d Hz  SNR %7s dB  [%8[#.]]  %d WPM", &hz, snr, bar, &wpm), 4) << status;
  EXPECT_NEAR(hz, 650, 3);
  // A keyed tone without noise: more than any band gives, shown as such.
  EXPECT_STREQ(snr, ">60") << status;
  EXPECT_NEAR(wpm, 20, 2);
  // Nothing above the row moved.
  for (int r = 1; r < 20; ++r) EXPECT_EQ(row(during, r), row(before, r)) << "row " << r;
  // Reception over: the row is blank again.
  EXPECT_EQ(reception.sim.console.screen().rowText(20), std::string(80, ' '));
}

TEST_F(StatusRow, ShowsTheSpeedOfAnyReceiveLine) {
  KeyedStreamOptions signal;
  signal.text = "VVV VVV DE K2XYZ";
  signal.startWpm = signal.endWpm = 24;
  std::vector<LineSegment> stream = generateKeyedStream(signal);
  int64_t length = 0;
  for (const LineSegment& s : stream) length += s.durationMicros;
  reception.sim.port->setReceiveScript(stream);
  lookAt(length / 1e6 * 0.9);
  reception.sim.console.keyAt(reception.sim.clock.monotonicMicros() + length + 300000, "q");
  std::string transcript;
  receiveMorseWithTranscript(reception.station, transcript);
  int wpm = 0;
  ASSERT_EQ(std::sscanf(row(during, 20).c_str(), "RX %d WPM", &wpm), 1) << row(during, 20);
  EXPECT_NEAR(wpm, 24, 1);
  EXPECT_EQ(reception.sim.console.screen().rowText(20), std::string(80, ' '));
}

// Row 20's speed from audio is the sender's within a tenth, from 10 to 50
// WPM, weighted or sent by hand (0.15 of a unit of jitter on every element),
// clean or at 0 dB, and on ebook2cw's keying (its sine restarted at every
// element); looked at three times over the second half of the text.  The
// station is set to 20 WPM, its first guess of the sender's speed: a sender
// much faster leaves gaps shorter than the filter first matched to the guess.
constexpr double kNoNoise = 99;

struct SenderCase {
  const char* name;
  float wpm;
  float weight;
  double jitter;
  double snrDb;   // kNoNoise: clean
  bool external;  // keyed by ebook2cw (clean)
};

class SpeedOnTheRow : public StatusRow, public ::testing::WithParamInterface<SenderCase> {
 protected:
  // Row 20 at each of these moments from now.
  void lookAtRow(const std::vector<double>& seconds) {
    AudioReception& r = reception;
    r.sim.console.abortKeyTrap(true);
    r.sim.console.setAbortRoutine([&r, this] { rows.push_back(r.sim.console.screen().rowText(kReceiveStatusRow)); });
    for (double s : seconds)
      r.sim.console.keyAt(r.sim.clock.monotonicMicros() + static_cast<int64_t>(s * 1e6), extendedKey(scan::F1));
  }
  // The "NN WPM" the row ends with; 0 when none.
  static int wpmShown(const std::string& row) {
    const size_t at = row.rfind(" WPM");
    if (at == std::string::npos) return 0;
    size_t from = at;
    while (from > 0 && std::isdigit(static_cast<unsigned char>(row[from - 1]))) --from;
    return from < at ? std::stoi(row.substr(from, at - from)) : 0;
  }

  std::vector<std::string> rows;
};

TEST_P(SpeedOnTheRow, IsTheSendersWithinATenth) {
  const SenderCase& c = GetParam();
  const std::string text = "CQ CQ DE K2XYZ K2XYZ PSE K TNX FER CALL UR RST 579 579 NAME JOHN QTH BOSTON HW?";
  std::unique_ptr<AudioSource> audio;
  double seconds = 0;
  testing::TempFolder folder;
  if (c.external) {
    std::string reason;
    testing::ExternalKeying keying;
    keying.text = text;
    keying.wpm = c.wpm;
    keying.pitchHz = 620;  // no whole cycles per element: the phase jumps between them
    keying.sampleRate = 8000;
    const std::string path = testing::keyWithExternalKeyer(keying, folder.path().string(), reason);
    if (path.empty() && !testing::externalKeyerPresent(reason)) GTEST_SKIP() << reason;
    ASSERT_FALSE(path.empty()) << reason;
    std::unique_ptr<SoundFileReplay> replay;
    ASSERT_EQ(SoundFileReplay::open(reception.sim.clock, path, ::open(path.c_str(), O_RDONLY | O_CLOEXEC), replay,
                                    reason),
              SoundFileResult::READ)
        << reason;
    seconds = static_cast<double>(replay->size()) / replay->sampleRate();
    audio = std::move(replay);
  } else {
    KeyedStreamOptions stream;
    stream.text = text;
    stream.startWpm = stream.endWpm = c.wpm;
    stream.weight = c.weight;
    stream.jitter = c.jitter;
    stream.seed = 7;
    stream.leadInSeconds = 0.5;
    KeyedAudioOptions sound;
    sound.sampleRate = 8000;
    sound.pitchHz = 650;
    sound.noise = c.snrDb < kNoNoise;
    sound.snrDb = c.snrDb;
    std::vector<float> samples = renderKeyedAudio(generateKeyedStream(stream), sound);
    seconds = static_cast<double>(samples.size()) / sound.sampleRate;
    audio = std::make_unique<SampleReplay>(reception.sim.clock, std::move(samples), sound.sampleRate, "test samples");
  }
  lookAtRow({0.6 * seconds, 0.8 * seconds, 0.95 * seconds});
  reception.receive(std::move(audio), seconds);
  ASSERT_EQ(rows.size(), 3u);
  for (const std::string& row : rows) EXPECT_NEAR(wpmShown(row), c.wpm, 0.1 * c.wpm) << row;
}

INSTANTIATE_TEST_SUITE_P(
    Senders, SpeedOnTheRow,
    ::testing::Values(SenderCase{"wpm10", 10, 1, 0, kNoNoise, false},
                      SenderCase{"wpm15At0dB", 15, 1, 0, 0, false},
                      SenderCase{"wpm25At0dB", 25, 1, 0, 0, false},
                      SenderCase{"wpm35At0dB", 35, 1, 0, 0, false},
                      SenderCase{"wpm50", 50, 1, 0, kNoNoise, false},
                      SenderCase{"wpm50At0dB", 50, 1, 0, 0, false},
                      SenderCase{"lightAt0dB", 25, 0.7f, 0, 0, false},
                      SenderCase{"heavyAt0dB", 25, 1.3f, 0, 0, false},
                      SenderCase{"heavy35", 35, 1.3f, 0, kNoNoise, false},
                      SenderCase{"heavy50At0dB", 50, 1.3f, 0, 0, false},
                      SenderCase{"handSentAt0dB", 20, 1, 0.15, 0, false},
                      SenderCase{"handSentFastAt0dB", 40, 1.2f, 0.15, 0, false},
                      SenderCase{"ebook2cw15", 15, 1, 0, kNoNoise, true},
                      SenderCase{"ebook2cw35", 35, 1, 0, kNoNoise, true},
                      SenderCase{"ebook2cw50", 50, 1, 0, kNoNoise, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin
