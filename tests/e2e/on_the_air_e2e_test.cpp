// The real program in a real terminal, as an operator uses it on the air:
// keys while the terminal is too small, messages that name a call not set,
// and the port trace read back to see what went on the air.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <chrono>

#include "core/config.h"
#include "core/message_calls.h"
#include "cw/generate/signal_generator.h"
#include "log/capture.h"
#include "support/rig_daemon.h"
#include "support/terminal_session.h"
#include "ui/call_from_copy.h"
#include "ui/held_reply.h"

namespace tavrin::testing {
namespace {

constexpr int kKeyAddress = 888;
constexpr int kSpeedWpm = 30;
const char* const kMenuHint = "Use Arrow keys to position highlighted block";

std::string rowOf(const std::string& screen, int row) {
  std::istringstream lines(screen);
  std::string line;
  for (int i = 1; std::getline(lines, line); ++i)
    if (i == row) return line.substr(0, line.find_last_not_of(' ') + 1);
  return "";
}

// Key-downs in the trace (a write of 1 to the key line after a 0).
int keyDowns(const std::vector<std::string>& trace) {
  int count = 0, level = 0;
  for (const std::string& line : trace) {
    std::istringstream fields(line);
    double seconds;
    int address, value;
    if (!(fields >> seconds >> address >> value) || address != kKeyAddress) continue;
    if (value == 1 && level == 0) ++count;
    level = value;
  }
  return count;
}

int keyLineLevel(const std::vector<std::string>& trace) {
  int level = -1;
  for (const std::string& line : trace) {
    std::istringstream fields(line);
    double seconds;
    int address, value;
    if (fields >> seconds >> address >> value && address == kKeyAddress) level = value;
  }
  return level;
}

struct OnTheAir : ::testing::Test {
  void startWith(const std::string& myCall, TerminalSession::Options options = {}) {
    StationConfig config;
    config.myCall = myCall;
    config.speedWpm = kSpeedWpm;
    config.customCq = "CQ TEST DE W1AW K";
    config.loopsPerSecond = 1000000;  // one wait step per microsecond: no calibration
    session.folder().write("cw.dat", configFileText(config));
    session.start(options);
    ASSERT_TRUE(session.waitForText("Working: NONE")) << session.screenText();
  }
  // Left of the Working block is the Keyboard block.
  void intoKeyboardMode() {
    session.pressKey("Left");
    ASSERT_TRUE(session.waitFor([](const std::string& s) { return s.find(kMenuHint) == std::string::npos; }))
        << session.screenText();
  }
  TerminalSession session;
};

// While the terminal cannot show the screen, F3 and typed letters key
// nothing, and are not kept for later; once it is large again keys key.
TEST_F(OnTheAir, KeysWhileTheTerminalIsTooSmallKeyNothing) {
  startWith("W1AW ");
  intoKeyboardMode();
  session.resize(60, 20);
  ASSERT_TRUE(session.waitForText("keys send nothing")) << session.screenText();
  session.pressKey("F3");
  session.sendKeys("eee");
  session.resize(80, 25);
  ASSERT_TRUE(session.waitForText("<F4> Call")) << session.screenText();
  session.sendKeys("t");
  ASSERT_TRUE(TerminalSession::waitUntil([&] {
    std::vector<std::string> trace = session.traceLines();
    return keyDowns(trace) >= 1 && keyLineLevel(trace) == 0;
  })) << "the T typed afterwards was not keyed";
  // Only the T: nothing of what was typed while the terminal was small.
  ASSERT_TRUE(session.waitFor([](const std::string& s) { return rowOf(s, 21).empty(); })) << session.screenText();
  EXPECT_EQ(keyDowns(session.traceLines()), 1);
}

// A message naming a call that is not set keys nothing, and row 20 says
// which call is missing.
TEST_F(OnTheAir, AMessageNamingAnEmptyCallKeysNothing) {
  struct Case {
    const char* myCall;
    const char* key;
    const char* note;
  };
  const Case cases[] = {
      {"", "F2", kNoMyCallNote},             // a fresh station: no call of the operator's own
      {"EMPTY ", "F4", kNoMyCallNote},       // Mycall left empty; F4 falls back to QRZ, which names it
      {"W1AW ", "F5", kNoWorkingCallNote},  // no working call yet
  };
  for (const Case& c : cases) {
    TerminalSession one;
    StationConfig config;
    config.myCall = c.myCall;
    config.loopsPerSecond = 1000000;
    one.folder().write("cw.dat", configFileText(config));
    one.start();
    ASSERT_TRUE(one.waitForText("Working: NONE")) << one.screenText();
    one.pressKey("Left");
    ASSERT_TRUE(one.waitFor([](const std::string& s) { return s.find(kMenuHint) == std::string::npos; }));
    one.pressKey(c.key);
    EXPECT_TRUE(one.waitFor([&](const std::string& s) { return rowOf(s, 20) == c.note; }))
        << c.key << "\n" << one.screenText();
    EXPECT_EQ(keyDowns(one.traceLines()), 0) << c.key;
  }
}

// What is typed while a long character is keyed shows in the window at once,
// not after the character: at 5 WPM a 0 takes nearly five seconds.
TEST_F(OnTheAir, TypeAheadShowsAtOnce) {
  StationConfig config;
  config.myCall = "W1AW ";
  config.speedWpm = 5;
  config.loopsPerSecond = 1000000;
  session.folder().write("cw.dat", configFileText(config));
  session.start();
  ASSERT_TRUE(session.waitForText("Working: NONE")) << session.screenText();
  intoKeyboardMode();
  session.sendKeys("0");
  ASSERT_TRUE(TerminalSession::waitUntil([&] { return keyDowns(session.traceLines()) >= 1; }));
  session.sendKeys("0000");
  EXPECT_TRUE(session.waitFor([](const std::string& s) { return rowOf(s, 21) == "00000"; },
                              std::chrono::milliseconds(1500)))
      << session.screenText();
  session.pressKey("F1");
}

// Insert takes the call the other station signed with from what was
// received; pressed again, the call before it.
TEST_F(OnTheAir, InsertTakesTheCallFromTheCopy) {
  KeyedStreamOptions signal;
  signal.text = "N3ZZ DE K2XYZ K";
  signal.startWpm = signal.endWpm = 25;
  signal.jitter = 0;
  signal.seed = 3;
  session.folder().write("rx.txt", receiveFileText(generateKeyedStream(signal)));
  TerminalSession::Options options;
  options.environment.push_back({"TAVRIN_RX", (session.folder().path() / "rx.txt").string()});
  startWith("W1AW ", options);
  intoKeyboardMode();
  session.pressKey("IC");
  EXPECT_TRUE(session.waitFor([](const std::string& s) { return rowOf(s, 20) == kNoCallInCopyNote; }))
      << session.screenText();
  session.pressKey("F9");
  ASSERT_TRUE(session.waitForText("RECEIVE: N3ZZ DE K2XYZ K", std::chrono::milliseconds(30000))) << session.screenText();
  session.sendKeys("x");  // reception ends; row 20 keeps the copy
  ASSERT_TRUE(session.waitFor([](const std::string& s) { return rowOf(s, 20) == "N3ZZ DE K2XYZ K"; }))
      << session.screenText();
  session.pressKey("IC");
  EXPECT_TRUE(session.waitFor([](const std::string& s) {
    return s.find("Working: K2XYZ") != std::string::npos && s.find("<F4> Call K2XYZ") != std::string::npos &&
           rowOf(s, 20).rfind("WORKING K2XYZ - from the copy", 0) == 0;
  })) << session.screenText();
  session.pressKey("IC");
  EXPECT_TRUE(session.waitFor([](const std::string& s) {
    return s.find("Working: N3ZZ ") != std::string::npos && s.find("<F4> Call N3ZZ ") != std::string::npos;
  })) << session.screenText();
  EXPECT_EQ(keyDowns(session.traceLines()), 0);
}

// Tab holds a reply: typed text waits in the window, marked as held, and
// nothing is keyed until Tab (or Enter) sends it; Escape drops it.
TEST_F(OnTheAir, TabHoldsAReplyUntilItIsSent) {
  startWith("W1AW ");
  intoKeyboardMode();
  session.pressKey("Tab");
  session.sendKeys("tu");
  session.pressKey("F7");  // memory 1 is empty: adds nothing
  ASSERT_TRUE(session.waitFor([](const std::string& s) { return rowOf(s, 21) == kHeldHeading && rowOf(s, 22) == "TU"; }))
      << session.screenText();
  EXPECT_EQ(keyDowns(session.traceLines()), 0) << "keyed while held";
  session.pressKey("Tab");
  ASSERT_TRUE(TerminalSession::waitUntil([&] {
    std::vector<std::string> trace = session.traceLines();
    return keyDowns(trace) == 4 && keyLineLevel(trace) == 0;  // T and U: one and three elements
  })) << session.screenText();

  session.pressKey("Tab");
  session.sendKeys("eee");
  ASSERT_TRUE(session.waitFor([](const std::string& s) { return rowOf(s, 22) == "EEE"; })) << session.screenText();
  session.pressKey("Escape");
  ASSERT_TRUE(session.waitFor([](const std::string& s) { return rowOf(s, 21).empty(); })) << session.screenText();
  session.sendKeys("t");  // keyed at once again: the hold ended with the drop
  ASSERT_TRUE(TerminalSession::waitUntil([&] { return keyDowns(session.traceLines()) == 5; })) << session.screenText();
}

const std::string kLogHeader = "CALL\r\nNAME\r\nCITY\r\nSTATE\r\nDATE\r\nTIME\r\nREPORT\r\nNOTES\r\n";

// From keyboard mode, a call typed into the Working block: keyboard mode
// again, with the duplicate check.
void enterWorkingCall(TerminalSession& session, const std::string& call) {
  session.pressKey("Right");  // the Working block
  session.pressKey("Enter");
  session.sendKeys(call);
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText("<F4> Call " + call)) << session.screenText();
}

// The duplicate check knows the contacts still pending and, with the band
// known, tells on which bands and modes the call was worked: a call worked
// only on another band is a new band, not a dupe.
TEST_F(OnTheAir, TheDuplicateCheckKnowsPendingContactsAndBands) {
  session.folder().write("log.dat", kLogHeader + "K2XYZ\r\nJOE\r\nAKRON\r\nOH\r\n01-02-25\r\n10:00\r\n599\r\n?\r\n");
  session.folder().write("log.more", "<EOH><LOG_RECORD:1>2 <LOG_CALL:5>K2XYZ <LOG_DATE:8>01-02-25 <LOG_TIME:5>10:00 "
                                     "<BAND:3>20M <EOR>\r\n");
  TerminalSession::Options options;
  options.environment.push_back({"TAVRIN_BAND", "40M"});
  startWith("W1AW ", options);
  session.pressKey("Enter");  // the Working block is selected at start
  session.sendKeys("K2XYZ");
  session.pressKey("Enter");
  EXPECT_TRUE(session.waitForText("K2XYZ worked 20M CW 01-02-25 - new band 40M")) << session.screenText();
  session.pressKey("F12");
  ASSERT_TRUE(session.waitForText("LOGGED K2XYZ (1 pending)")) << session.screenText();
  enterWorkingCall(session, "K2XYZ");
  EXPECT_TRUE(session.waitFor([](const std::string& s) {
    return s.find("K2XYZ worked 20M CW 01-02-25, 40M CW pending") != std::string::npos && s.find("new band") == std::string::npos;
  })) << session.screenText();
}

// A contact logged while no band is known is told so at once.
TEST_F(OnTheAir, AContactWithoutABandIsToldWhenItIsLogged) {
  startWith("W1AW ");
  session.pressKey("Enter");
  session.sendKeys("K2XYZ");
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText("<F4> Call K2XYZ")) << session.screenText();
  session.pressKey("F12");
  EXPECT_TRUE(session.waitFor([](const std::string& s) { return rowOf(s, 20) == "LOGGED K2XYZ - no band (F11 sets it)"; }))
      << session.screenText();
}

// In Finish Entries a date or time the log cannot export is refused with
// its form shown; one that can mean one thing only is written in the log's form.
TEST_F(OnTheAir, FinishEntriesTakesDatesAndTimesInTheLogsForm) {
  session.folder().write("temp.dat", "K2XYZ\r\n?\r\n?\r\n?\r\n01-02-27\r\n10:00\r\n?\r\n?\r\n");
  startWith("W1AW ");
  for (const char* key : {"Up", "Up", "Up", "Up", "Enter"}) session.pressKey(key);  // OPTIONS
  ASSERT_TRUE(session.waitForText("MISCELLANEOUS OPTIONS")) << session.screenText();
  session.sendKeys("L");
  session.sendKeys("8");
  ASSERT_TRUE(session.waitForText("<LOG ENTRY>")) << session.screenText();
  session.sendKeys("1");
  session.sendKeys("2027-01-03");
  session.pressKey("Enter");
  EXPECT_TRUE(session.waitForText("<1>    DATE: 01-03-27")) << session.screenText();
  session.sendKeys("2");
  session.sendKeys("17.07");
  session.pressKey("Enter");
  EXPECT_TRUE(session.waitForText(kTimeRefusal)) << session.screenText();
  session.sendKeys("1707");
  session.pressKey("Enter");
  EXPECT_TRUE(session.waitForText("<2>    TIME: 17:07")) << session.screenText();
  session.sendKeys("0");
  ASSERT_TRUE(TerminalSession::waitUntil([&] { return !session.folder().exists("temp.dat"); })) << session.screenText();
  EXPECT_NE(session.folder().read("log.dat").find("K2XYZ\r\n?\r\n?\r\n?\r\n01-03-27\r\n17:07\r\n"), std::string::npos);
}

// A rig that does not answer is told with its reason on row 20 when it
// first fails, not only as RIG? NO ANSWER on row 1.
TEST_F(OnTheAir, ARigThatDoesNotAnswerIsToldWhy) {
  int port = freeLoopbackPort();  // nothing listens there
  ASSERT_GT(port, 0);
  TerminalSession::Options options;
  options.environment.push_back({"TAVRIN_RIG", "rigctld:127.0.0.1:" + std::to_string(port)});
  startWith("W1AW ", options);
  intoKeyboardMode();
  EXPECT_TRUE(session.waitFor([&](const std::string& s) {
    return rowOf(s, 20).rfind("RIG? rigctld at 127.0.0.1:" + std::to_string(port), 0) == 0;
  })) << session.screenText();
}

// A transcript line ends where the text does: the word space keyed last is
// no part of it.
TEST_F(OnTheAir, TranscriptLinesEndWithoutATrailingBlank) {
  startWith("W1AW ");
  intoKeyboardMode();
  session.sendKeys("e e ");
  ASSERT_TRUE(TerminalSession::waitUntil([&] {
    std::string text = session.folder().exists("transcript.txt") ? session.folder().read("transcript.txt") : "";
    return text.find(" TX ") != std::string::npos && text.back() == '\n';
  })) << session.screenText();
  std::string text = session.folder().read("transcript.txt");
  EXPECT_EQ(text.substr(text.find(" TX ")), " TX E E\n") << text;
}

// Finish Entries shows the band, frequency and mode an entry holds, and F11
// steps the band of one that came without.
TEST_F(OnTheAir, FinishEntriesShowsTheBandAndSetsAMissingOne) {
  session.folder().write("temp.dat", "K2XYZ\r\n?\r\n?\r\n?\r\n01-02-27\r\n10:00\r\n?\r\n?\r\n"
                                     "N3ZZ\r\n?\r\n?\r\n?\r\n01-02-27\r\n10:05\r\n?\r\n?\r\n");
  session.folder().write("temp.more", "<EOH><LOG_RECORD:1>2 <LOG_CALL:4>N3ZZ <LOG_DATE:8>01-02-27 <LOG_TIME:5>10:05 "
                                      "<BAND:3>20M <FREQ:6>14.025 <MODE:2>CW <EOR>\r\n");
  startWith("W1AW ");
  for (const char* key : {"Up", "Up", "Up", "Up", "Enter"}) session.pressKey(key);  // OPTIONS
  ASSERT_TRUE(session.waitForText("MISCELLANEOUS OPTIONS")) << session.screenText();
  session.sendKeys("L");
  session.sendKeys("8");
  ASSERT_TRUE(session.waitForText("<F11>  BAND: none   MODE: CW")) << session.screenText();
  session.pressKey("F11");
  session.pressKey("F11");
  ASSERT_TRUE(session.waitForText("<F11>  BAND: 80M   MODE: CW")) << session.screenText();
  session.sendKeys("0");
  ASSERT_TRUE(session.waitForText("       BAND: 20M   FREQ: 14.025 MHz   MODE: CW")) << session.screenText();
  session.pressKey("F11");  // it has a band: F11 leaves it
  session.sendKeys("0");
  ASSERT_TRUE(TerminalSession::waitUntil([&] { return !session.folder().exists("temp.dat"); })) << session.screenText();
  std::string more = session.folder().read("log.more");
  auto recordOf = [&](const std::string& call) {
    size_t at = more.find(call);
    return at == std::string::npos ? std::string() : more.substr(at, more.find("<EOR>", at) - at);
  };
  EXPECT_NE(recordOf("<LOG_CALL:5>K2XYZ").find("<BAND:3>80M"), std::string::npos) << more;
  EXPECT_NE(recordOf("<LOG_CALL:4>N3ZZ").find("<BAND:3>20M <FREQ:6>14.025"), std::string::npos) << more;
}

// The AUTO countdown says what it is, and a character typed to stop it is
// keyed as typed.
TEST_F(OnTheAir, TheAutoCountdownSaysWhatItIsAndTakesTheKeyThatStopsIt) {
  StationConfig config;
  config.myCall = "W1AW ";
  config.customCq = "E";
  config.speedWpm = kSpeedWpm;
  config.loopsPerSecond = 1000000;
  session.folder().write("cw.dat", configFileText(config));
  session.start({.arguments = {"AUTO"}});
  ASSERT_TRUE(session.waitForText("Working: NONE")) << session.screenText();
  intoKeyboardMode();
  session.pressKey("F3");
  ASSERT_TRUE(session.waitFor([](const std::string& s) { return rowOf(s, 21).rfind("AUTO ", 0) == 0; }))
      << session.screenText();
  EXPECT_NE(rowOf(session.screenText(), 21).find(" s - any key stops"), std::string::npos) << session.screenText();
  session.sendKeys("t");
  ASSERT_TRUE(TerminalSession::waitUntil([&] {
    std::vector<std::string> trace = session.traceLines();
    return keyDowns(trace) == 2 && keyLineLevel(trace) == 0;  // the E, then the T that stopped the repeat
  })) << session.screenText();
}

TEST_F(OnTheAir, EscapeLeavesTheHelpIndex) {
  startWith("W1AW ");
  session.pressKey("Up");     // SAVE, above the Working block
  session.pressKey("Right");  // HELP
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText("Hit indicated key for function...")) << session.screenText();
  session.pressKey("Escape");
  EXPECT_TRUE(session.waitForText(kMenuHint)) << session.screenText();
}

}  // namespace
}  // namespace tavrin::testing
