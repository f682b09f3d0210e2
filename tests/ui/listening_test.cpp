// Listening all the time in keyboard mode: the radio's audio decoded while
// the operator types, the station's own signal in that audio held out, the
// other station copied again as soon as the hang is over, and every key
// doing what it does without the listening.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/screen_flow.h"
#include "core/station.h"
#include "cw/generate/keyed_audio.h"
#include "cw/generate/signal_generator.h"
#include "cw/listen/front/tone_line.h"
#include "cw/listen/reception/continuous_reception.h"
#include "ui/keyed_text.h"

namespace tavrin::testing {
namespace {

constexpr double kRate = 8000;
constexpr double kPitchHz = 700;

// The radio's audio output as the sound card would take it in: the other
// station's overs at their times, and the station's own signal (the rig's
// monitor) whenever the key line is down, a little late and louder.  Live:
// each sample arrives when its time has come.
class RadioAudio : public AudioSource {
 public:
  RadioAudio(SimClock& clock, const SimulatedPort& port, int keyAddress, int64_t monitorLatencyMicros)
      : clock_(clock), port_(port), keyAddress_(keyAddress), monitorLatency_(monitorLatencyMicros) {}

  // The other station keys `text` at 20 WPM from `startMicros` on.
  void over(int64_t startMicros, const std::string& text) {
    KeyedStreamOptions stream;
    stream.text = text;
    stream.leadInSeconds = 0;
    stream.tailUnits = 0;
    KeyedAudioOptions audio;
    audio.sampleRate = kRate;
    audio.pitchHz = kPitchHz;
    overs_.push_back({startMicros, renderKeyedAudio(generateKeyedStream(stream), audio)});
  }

  double sampleRate() const override { return kRate; }
  std::string describe() const override { return "the radio"; }
  int64_t takeSamples(std::vector<float>& out, int64_t) override {
    const int64_t now = clock_.monotonicMicros();
    if (start_ < 0) start_ = now;
    const int64_t due = static_cast<int64_t>(static_cast<double>(now - start_) * kRate / 1e6);
    for (; next_ < due; ++next_) out.push_back(sampleAt(timeOf(next_)));
    return timeOf(next_ - 1);
  }

 private:
  struct Over {
    int64_t start;
    std::vector<float> samples;
  };
  int64_t timeOf(int64_t sample) const { return start_ + std::llround(static_cast<double>(sample) * 1e6 / kRate); }
  bool keyDownAt(int64_t micros) const {
    bool down = false;
    for (const PortWriteRecord& w : port_.writes()) {
      if (w.micros > micros) break;
      if (w.address == keyAddress_) down = (w.value & 1) == 1;  // bit 0: PTT may ride on another pin
    }
    return down;
  }
  float sampleAt(int64_t micros) {
    double value = 0;
    for (const Over& o : overs_) {
      int64_t index = static_cast<int64_t>(static_cast<double>(micros - o.start) * kRate / 1e6);
      if (index >= 0 && index < static_cast<int64_t>(o.samples.size())) value += o.samples[static_cast<size_t>(index)];
    }
    if (keyDownAt(micros - monitorLatency_)) value += monitorAmplitude * std::sin(2 * 3.14159265358979 * kPitchHz * micros / 1e6);
    return static_cast<float>(value);
  }

  SimClock& clock_;
  const SimulatedPort& port_;
  int keyAddress_;
  int64_t monitorLatency_;
 public:
  double monitorAmplitude = 0.1;
 private:
  std::vector<Over> overs_;
  int64_t start_ = -1;
  int64_t next_ = 0;
};

// The length of a text keyed at 20 WPM, with no silence before or after.
int64_t overMicros(const std::string& text) {
  KeyedStreamOptions stream;
  stream.text = text;
  stream.leadInSeconds = 0;
  stream.tailUnits = 0;
  int64_t length = 0;
  for (const LineSegment& s : generateKeyedStream(stream)) length += s.durationMicros;
  return length;
}

class ListeningTest : public ::testing::Test {
 protected:
  // A station in keyboard mode with K2XYZ worked, its receive line the radio.
  struct Run {
    explicit Run(bool listen, int64_t hangMicros = -1, const std::vector<std::string>& arguments = {})
        : w(arguments) {
      station().menuItem = 13;
      station().workingCall = "K2XYZ ";
      station().config.toneHz = kPitchHz;
      station().listen.always = listen;
      station().listen.hangMicros = hangMicros;
      w.clock.setUtcNow(2026, 12, 24, 18, 3, 10);
      auto audio = std::make_unique<RadioAudio>(w.clock, *w.port, static_cast<int>(station().config.portAddress),
                                                20000);
      radio = audio.get();
      w.devices->setReceiveLine(std::make_unique<ToneLine>(w.clock, std::move(audio), station().config));
      station().transcript.setPath(w.folder.path() / "transcript.txt");
      start = w.now();
    }
    Station& station() { return *w.station; }
    void type(int64_t atMicros, const std::string& text) {
      for (size_t i = 0; i < text.size(); ++i) w.console.keyAt(atMicros + static_cast<int64_t>(i) * 30000, text.substr(i, 1));
    }
    void run() {
      try {
        tavrin::runScreens(station(), Screen::MAIN_MENU);
      } catch (const SimulationEnded&) {
      }
    }
    std::vector<std::string> transcript() {
      std::istringstream in(w.folder.read("transcript.txt"));
      std::vector<std::string> lines;
      for (std::string line; std::getline(in, line);) lines.push_back(line.substr(20));  // without the time
      return lines;
    }
    std::string row(int number) {
      std::string text = w.console.screen().rowText(number);
      text.erase(text.find_last_not_of(' ') + 1);
      return text;
    }

    WatchedStation w;
    RadioAudio* radio = nullptr;
    int64_t start = 0;
  };
};

const char kCall[] = "CQ DE K2XYZ K";
const char kAnswer[] = "K2XYZ DE W1AW K";

// The other station calls, the operator types the answer ahead while the
// other station is heard still keying (its QRL under the station's own
// signal), and the other station comes back 50 ms after the last key-up.
TEST_F(ListeningTest, AnExchangeIsCopiedWithTheStationsOwnKeyingHeldOut) {
  int64_t lastKeyUp = 0;
  // Where the answer's last key-up falls, from a first run without the reply.
  for (bool replying : {false, true}) {
    Run r(true);
    const int64_t callStart = r.start + seconds(0.5);
    r.radio->over(callStart, kCall);
    const int64_t typing = callStart + overMicros(kCall) + seconds(0.6);
    r.type(typing, kAnswer);
    r.radio->over(typing + seconds(2), "QRL QRL");
    if (replying) r.radio->over(lastKeyUp + millis(50), "R TNX UR 599 K");
    r.w.console.keyAt(typing + seconds(14), "\r");  // a key the mode ignores, to run on a little
    r.run();
    std::vector<Transmission> sent = r.w.keying();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].keyed, expectedKeying(r.station(), kAnswer));
    if (!replying) {
      lastKeyUp = sent[0].lastKeyUp;
      EXPECT_EQ(r.station().receivedText, std::string(kCall) + " ") << "nothing but the call is copied";
      continue;
    }
    EXPECT_EQ(sent[0].lastKeyUp, lastKeyUp);
    // The call, then the reply picked up right after the hang (its first
    // letter cut by it), and nothing of the station's own signal or of the QRL.
    EXPECT_TRUE(std::regex_match(r.station().receivedText, std::regex("CQ DE K2XYZ K .{0,2}TNX UR 599 K ?")))
        << r.station().receivedText;
    EXPECT_EQ(r.row(20), r.station().receivedText.substr(0, r.row(20).size()));
    std::vector<std::string> lines = r.transcript();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("RX CQ DE K2XYZ K ?"))) << lines[0];
    EXPECT_EQ(lines[1], "TX K2XYZ DE W1AW K");
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("RX .{0,2}TNX UR 599 K ?"))) << lines[2];
  }
}

// Only the station's own signal in the audio: held out with the hang, and
// copied without one (which shows what the hold is for).
struct OwnSignalCase {
  const char* name;
  int64_t hangMicros;  // below 0: the default
  bool copied;
};

class OwnSignalTest : public ListeningTest, public ::testing::WithParamInterface<OwnSignalCase> {};

TEST_P(OwnSignalTest, TheStationsOwnKeyingInTheAudio) {
  Run r(true, GetParam().hangMicros);
  r.type(r.start + seconds(0.5), "TEST DE W1AW W1AW");
  r.w.console.keyAt(r.start + seconds(12), "\r");
  r.run();
  EXPECT_EQ(r.w.keying().at(0).keyed, expectedKeying(r.station(), "TEST DE W1AW W1AW"));
  EXPECT_EQ(!r.station().receivedText.empty(), GetParam().copied) << r.station().receivedText;
  if (!GetParam().copied) {
    EXPECT_EQ(r.transcript(), std::vector<std::string>{"TX TEST DE W1AW W1AW"});
  }
}

INSTANTIATE_TEST_SUITE_P(Hangs, OwnSignalTest,
                         ::testing::Values(OwnSignalCase{"Default", -1, false},
                                           OwnSignalCase{"ThreeDots", millis(180), false},
                                           OwnSignalCase{"None", 0, true}),
                         [](const ::testing::TestParamInfo<OwnSignalCase>& info) {
                           return std::string(info.param.name);
                         });

// While PTT stays on after the last element (its tail), the radio still
// transmits: what the audio holds then is not the other station.
struct PttTailCase {
  const char* name;
  int64_t tailMicros;  // 0: no PTT at all
  bool copied;
};

class PttTailTest : public ListeningTest, public ::testing::WithParamInterface<PttTailCase> {};

TEST_P(PttTailTest, TheListeningIsHeldWhilePttIsOn) {
  int64_t lastKeyUp = 0;
  for (bool sounding : {false, true}) {
    Run r(true);
    if (GetParam().tailMicros > 0) r.w.devices->setPttDataPin(0x02, PttTiming{millis(50), GetParam().tailMicros});
    r.type(r.start + seconds(0.5), "QRL?");
    // The receiver coming back after transmitting: a click of tone.
    if (sounding) r.radio->over(lastKeyUp + millis(400), "T");
    r.w.console.keyAt(r.start + seconds(6), "\r");
    r.run();
    // The key line is bit 0; PTT, when there is one, rides on another pin.
    bool down = false;
    for (const PortWriteRecord& w : r.w.port->writes()) {
      if (w.address != static_cast<int>(r.station().config.portAddress)) continue;
      if (down && (w.value & 1) == 0 && !sounding) lastKeyUp = w.micros;
      down = (w.value & 1) == 1;
    }
    if (sounding) {
      EXPECT_EQ(r.station().receivedText, GetParam().copied ? "T " : "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tails, PttTailTest,
                         ::testing::Values(PttTailCase{"NoPtt", 0, true}, PttTailCase{"ShortTail", millis(100), true},
                                           PttTailCase{"TailOverTheSound", millis(800), false}),
                         [](const ::testing::TestParamInfo<PttTailCase>& info) {
                           return std::string(info.param.name);
                         });

// The other station breaks in right after the station's last key-up: read
// from the end of the hang on, its first letter cut if the hang ends inside
// it, and the rest whole.
class BreakInTest : public ListeningTest, public ::testing::WithParamInterface<int> {};

TEST_P(BreakInTest, TheOtherStationIsReadFromTheEndOfTheHang) {
  const int64_t delay = millis(GetParam());
  int64_t lastKeyUp = 0;
  for (bool breakingIn : {false, true}) {
    Run r(true);
    r.type(r.start + seconds(0.5), "QRL?");
    if (breakingIn) r.radio->over(lastKeyUp + delay, "TEST TEST");
    r.w.console.keyAt(r.start + seconds(8), "\r");
    r.run();
    lastKeyUp = r.w.keying().at(0).lastKeyUp;
    if (!breakingIn) continue;
    EXPECT_TRUE(std::regex_match(r.station().receivedText, std::regex(".?EST TEST ?")))
        << r.station().receivedText;
    EXPECT_TRUE(std::regex_match(r.transcript().back(), std::regex("RX .?EST TEST ?"))) << r.transcript().back();
  }
}

INSTANTIATE_TEST_SUITE_P(MillisecondsAfterTheKeyUp, BreakInTest, ::testing::Values(0, 50, 100));

// Every key does what it does without the listening: the same key-line
// writes at the same times, the same window, the same capture.
TEST_F(ListeningTest, KeysWorkAsWithoutTheListening) {
  struct Outcome {
    std::vector<PortWriteRecord> writes;
    std::vector<std::string> window;
    std::string pending;
  };
  auto operate = [](bool listen) {
    Run r(listen);
    r.radio->over(r.start + seconds(0.3), "CQ DE K2XYZ K");
    r.type(r.start + seconds(1), "AB");
    r.w.console.keyAt(r.start + seconds(1.1), extendedKey(scan::PGUP));
    r.w.console.keyAt(r.start + seconds(4), extendedKey(scan::F5));
    r.w.console.keyAt(r.start + seconds(6), extendedKey(scan::F1));
    r.w.console.keyAt(r.start + seconds(7), "+");
    r.w.console.keyAt(r.start + seconds(8), extendedKey(scan::PGDN));
    r.type(r.start + seconds(8.5), "[73");
    r.w.console.keyAt(r.start + seconds(12), extendedKey(scan::F2));
    r.w.console.keyAt(r.start + seconds(14), "x");  // typed ahead of the CQ
    r.w.console.keyAt(r.start + seconds(30), extendedKey(scan::F1));
    r.run();
    return Outcome{r.w.port->writes(), r.w.console.windowHistory(), r.w.folder.read("temp.dat")};
  };
  Outcome plain = operate(false);
  Outcome listening = operate(true);
  EXPECT_EQ(listening.writes, plain.writes);
  EXPECT_EQ(listening.window, plain.window);
  EXPECT_EQ(listening.pending, plain.pending);
  EXPECT_FALSE(plain.pending.empty()) << "the contact was captured";
}

// F9 while listening shows the one reception: its window from the moment F9
// was pressed, row 20 and the transcript with every character once.
TEST_F(ListeningTest, F9ShowsTheSameReception) {
  Run r(true);
  const int64_t callStart = r.start + seconds(0.5);
  r.radio->over(callStart, kCall);
  r.w.console.keyAt(callStart + overMicros("CQ DE") + millis(400), extendedKey(scan::F9));
  r.w.console.keyAt(callStart + overMicros(kCall) + seconds(1), "Q");
  r.w.console.keyAt(callStart + overMicros(kCall) + seconds(3), "\r");
  r.run();
  bool windowShowedTheRest = false;
  for (const std::string& shown : r.w.console.windowHistory())
    if (std::regex_match(shown, std::regex("RECEIVE: K2XYZ K ?"))) windowShowedTheRest = true;
  EXPECT_TRUE(windowShowedTheRest) << ::testing::PrintToString(r.w.console.windowHistory());
  EXPECT_EQ(r.station().receivedText, std::string(kCall) + " ");
  EXPECT_EQ(r.row(20), kCall);
  EXPECT_TRUE(std::regex_match(r.transcript().at(0), std::regex("RX CQ DE K2XYZ K ?"))) << r.transcript().at(0);
  EXPECT_EQ(r.transcript().size(), 1u);
  EXPECT_TRUE(r.w.keying().empty()) << "the key that ended F9 was taken";
  EXPECT_EQ(r.w.console.windowText(), "");
}

// A CQ repeated with AUTO: the station that answers during the countdown is
// copied there, and the countdown's key still ends it.
TEST_F(ListeningTest, AnAnswerDuringTheCqCountdownIsCopied) {
  Run r(true, -1, {"AUTO"});
  r.w.console.keyAt(r.start + seconds(0.5), extendedKey(scan::F2));
  r.run();  // first only to learn when the CQ ends: the countdown then runs out of script
  const int64_t cqEnd = r.w.keying().at(0).lastKeyUp;

  Run answered(true, -1, {"AUTO"});
  answered.w.console.keyAt(answered.start + seconds(0.5), extendedKey(scan::F2));
  answered.radio->over(cqEnd + seconds(1), "W1AW DE K2XYZ K");
  answered.w.console.keyAt(cqEnd + seconds(10), "\r");  // ends the countdown; no character, so not keyed
  answered.w.console.keyAt(cqEnd + seconds(12), "\r");
  answered.run();
  EXPECT_EQ(answered.station().receivedText, "W1AW DE K2XYZ K ");
  EXPECT_EQ(answered.row(20), "W1AW DE K2XYZ K");
  EXPECT_EQ(answered.w.keying().size(), 1u) << "one CQ, the countdown ended by the key";
}

// An over ends in the transcript after ten seconds with nothing received,
// so the next one has a line and a time of its own.
TEST_F(ListeningTest, ALongPauseEndsTheOver) {
  Run r(true);
  r.radio->over(r.start + seconds(0.5), "CQ CQ");
  r.radio->over(r.start + seconds(15), "CQ CQ");
  // Leaving keyboard mode ends the second over's line.
  r.w.console.keyAt(r.start + seconds(20), extendedKey(scan::UP));
  r.w.console.setIdleLimit(seconds(2));
  r.run();
  std::istringstream in(r.w.folder.read("transcript.txt"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u) << r.w.folder.read("transcript.txt");
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("2026-12-24 18:03:1[0-9] RX CQ CQ ?"))) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("2026-12-24 18:03:2[0-9] RX CQ CQ ?"))) << lines[1];
}

// Row 20 before anything is received: the audio's status; then the text.
TEST_F(ListeningTest, RowTwentyShowsTheStatusUntilTextComes) {
  for (bool signal : {false, true}) {
    Run r(true);
    if (signal) r.radio->over(r.start + seconds(0.5), "VVV VVV");
    r.w.console.keyAt(r.start + seconds(0.2), "\r");
    r.w.console.setIdleLimit(seconds(8));
    r.run();
    if (!signal) {
      EXPECT_EQ(r.row(20).substr(0, 3), "RX ") << r.row(20);
      EXPECT_EQ(r.station().receivedText, "");
    } else {
      EXPECT_EQ(r.station().receivedText, "VVV VVV ");
      EXPECT_EQ(r.row(20), "VVV VVV");
    }
  }
}

}  // namespace
}  // namespace tavrin::testing
