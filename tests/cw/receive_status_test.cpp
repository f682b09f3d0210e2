// Row 20 while receiving: what the tone detector hears and the received
// speed, rewritten as reception goes on, blank again when it ends; nothing
// else on the screen moves.

#include <gtest/gtest.h>

#include <string>

#include "cw/receive_status.h"
#include "cw/receiver.h"
#include "cw/signal_generator.h"
#include "support/audio_reception.h"

namespace tavrin {
namespace {

using testing::AudioReception;
using testing::keyedTextAudio;

// Checks the status text on its own from given figures, then the row as it appears on the screen
// in the middle of a reception. For the screen tests lookAt plans an F1 press whose abort routine
// copies the screen into during, and the test then runs the reception and reads the copy. It has
// to be called before the reception starts, because its delay counts from the clock's present
// time.
struct TextCase {
  const char* name;
  ReceiveFigures figures;
  // 0 means the speed is not known yet, and the text then leaves the WPM part out.
  float wpm;
  std::string shown;
};

class StatusText : public ::testing::TestWithParam<TextCase> {};

TEST_P(StatusText, SaysWhatIsKnown) {
  const TextCase& c = GetParam();
  EXPECT_EQ(receiveStatusText(c.figures, c.wpm), c.shown);
}

// Figures are rounded to whole numbers, so 13.6 dB shows as 14. The bar has eight places and stays
// full at a level of 60. On a line that is not audio only the speed is shown, and without a speed
// the text is empty.
INSTANTIATE_TEST_SUITE_P(
    Figures, StatusText,
    ::testing::Values(
        TextCase{"audioWithSpeed", {true, true, 712.4f, 13.6f, 15.2f}, 23.3f, "RX 712 Hz  SNR 14 dB  [#####...]  23 WPM"},
        TextCase{"audioBeforeSpeed", {true, true, 700, -3, 2}, 0, "RX 700 Hz  SNR -3 dB  [#.......]"},
        TextCase{"loudBarIsFull", {true, true, 1000, 30, 60}, 0, "RX 1000 Hz  SNR 30 dB  [########]"},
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
  // Cuts one row out of a screen dump, whose rows are separated by line feeds. Rows count from 1,
  // so row 20 starts after the 19th line feed.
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
  // The audio has 8000 samples a second, so this is the moment four fifths of the way through,
  // when pitch and speed have had time to settle.
  lookAt(audio.size() / 8000.0 * 0.8);
  EXPECT_EQ(reception.receive(audio, 8000), "CQ CQ CQ DE K2XYZ K2XYZ K");
  // An empty copy means that F1 never ran the routine, and the checks below would have nothing to
  // read.
  ASSERT_FALSE(during.empty());
  int hz = 0, snr = 0, wpm = 0;
  char bar[16] = {0};
  const std::string status = row(during, 20);
  // All four fields must be read, so a row still without its speed fails here. The width of 8
  // keeps the bar within its 16 bytes.
  ASSERT_EQ(std::sscanf(status.c_str(), "RX %d Hz  SNR %d dB  [%8[#.]]  %d WPM", &hz, &snr, bar, &wpm), 4) << status;
  EXPECT_NEAR(hz, 650, 3);
  EXPECT_GT(snr, 30);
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
  // The key that ends the reception comes 300 ms after the last segment, so the whole line has
  // been played by then.
  reception.sim.console.keyAt(reception.sim.clock.monotonicMicros() + length + 300000, "q");
  std::string transcript;
  receiveMorseWithTranscript(reception.station, transcript);
  int wpm = 0;
  ASSERT_EQ(std::sscanf(row(during, 20).c_str(), "RX %d WPM", &wpm), 1) << row(during, 20);
  EXPECT_NEAR(wpm, 24, 1);
  EXPECT_EQ(reception.sim.console.screen().rowText(20), std::string(80, ' '));
}

}  // namespace
}  // namespace tavrin
