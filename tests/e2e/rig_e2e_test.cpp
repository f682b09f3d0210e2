// The real program with a real rig-control daemon: Hamlib's own rigctld runs
// its dummy rig (model 1) on a loopback port, rigctl tunes it, and the
// program shows the frequency and mode on row 1, logs them with a captured
// contact, and the export carries them.  A rigctld that goes away is told on
// row 1 while operating goes on.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "core/config.h"
#include "support/program_run.h"
#include "support/rig_daemon.h"
#include "support/terminal_session.h"

namespace tavrin::testing {
namespace {

std::string row1(TerminalSession& session) {
  std::string screen = session.screenText();
  return screen.substr(0, screen.find('\n'));
}

bool rowShows(const std::string& row, int column, const std::string& text) {
  return row.size() >= static_cast<size_t>(column - 1) + text.size() &&
         row.compare(static_cast<size_t>(column - 1), text.size(), text) == 0;
}

TEST(RigEndToEnd, RigctldsFrequencyAndModeAreShownLoggedAndExported) {
  if (!toolFound("rigctld") || !toolFound("rigctl"))
    GTEST_SKIP() << "Hamlib's rigctld and rigctl are not installed (Debian package libhamlib-utils)";
  Rigctld rigctld;
  int port = freeLoopbackPort();
  ASSERT_GT(port, 0);
  ASSERT_TRUE(rigctld.start(port)) << "rigctld did not start on port " << port;
  ASSERT_TRUE(rigctld.control("F 14025000 M CW 500"));

  TerminalSession session;
  StationConfig config;
  config.myCall = "W1AW ";
  config.loopsPerSecond = 1000000;  // measured already: no calibration
  session.folder().write("cw.dat", configFileText(config));
  session.start({.environment = {{"TAVRIN_RIG", "rigctld:127.0.0.1:" + std::to_string(port)}}});
  ASSERT_TRUE(session.waitForText("Working: NONE")) << session.screenText();
  ASSERT_TRUE(session.waitFor([&](const std::string&) {
    std::string row = row1(session);
    return rowShows(row, 12, "CW 20M") && rowShows(row, 60, "14.025.00");
  })) << session.screenText();

  // The rig is tuned while the program runs: row 1 follows.
  ASSERT_TRUE(rigctld.control("F 7030000"));
  ASSERT_TRUE(session.waitFor([&](const std::string&) {
    std::string row = row1(session);
    return rowShows(row, 12, "CW 40M") && rowShows(row, 60, " 7.030.00");
  })) << session.screenText();
  ASSERT_TRUE(rigctld.control("F 14025000"));
  ASSERT_TRUE(session.waitFor([&](const std::string&) { return rowShows(row1(session), 60, "14.025.00"); }))
      << session.screenText();

  // A contact captured now takes the rig's reading.
  session.pressKey("Enter");
  session.sendKeys("k2xyz");
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText("Working: K2XYZ"));
  session.pressKey("F12");
  ASSERT_TRUE(TerminalSession::waitUntil([&] { return session.folder().exists("temp.more"); }));
  std::string pending = session.folder().read("temp.more");
  EXPECT_NE(pending.find("20M"), std::string::npos) << pending;
  EXPECT_NE(pending.find("14.025"), std::string::npos) << pending;
  EXPECT_NE(pending.find("CW"), std::string::npos) << pending;

  // Finished from the log menu, as captured.
  for (const char* key : {"Up", "Up", "Up", "Up", "Right"}) session.pressKey(key);
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText("MISCELLANEOUS OPTIONS")) << session.screenText();
  session.sendKeys("l");
  ASSERT_TRUE(session.waitForText("LOG SEARCH OPTIONS:"));
  session.sendKeys("8");
  ASSERT_TRUE(session.waitForText("Key item to change or <0> to accept..."));
  session.sendKeys("0");
  ASSERT_TRUE(TerminalSession::waitUntil([&] { return !session.folder().exists("temp.dat"); })) << session.screenText();
  session.sendKeys("0");
  ASSERT_TRUE(session.waitForText("Working: K2XYZ")) << session.screenText();

  // rigctld goes away: row 1 says so and the program goes on.
  rigctld.stop();
  ASSERT_TRUE(session.waitFor([&](const std::string&) {
    std::string row = row1(session);
    return rowShows(row, 12, "RIG?") && rowShows(row, 60, "NO ANSWER");
  })) << session.screenText();
  session.pressKey("Right");  // QUIT is right of OPTIONS
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForExit()) << session.screenText();
  EXPECT_EQ(session.exitStatus(), 0);

  std::string output;
  ASSERT_EQ(runProgram(session.folder().path(), "--export-adif", output), 0) << output;
  std::string adif = session.folder().read("log.adi");
  EXPECT_NE(adif.find("<CALL:5>K2XYZ"), std::string::npos) << adif;
  EXPECT_NE(adif.find("<BAND:3>20M"), std::string::npos) << adif;
  EXPECT_NE(adif.find("<FREQ:6>14.025"), std::string::npos) << adif;
  EXPECT_NE(adif.find("<MODE:2>CW"), std::string::npos) << adif;
}

// PTT through rigctld: Tune raises it before the key; QUIT and the signals
// drop it (the signal path writes its command straight to rigctld's socket).
struct PttWayOut {
  const char* name;
  int signalNumber;  // 0: leave Tune and QUIT
};

void PrintTo(const PttWayOut& way, std::ostream* out) { *out << way.name; }

class RigPttEndToEnd : public ::testing::TestWithParam<PttWayOut> {};

TEST_P(RigPttEndToEnd, TuneRaisesTheRigsPttAndEveryWayOutDropsIt) {
  if (!toolFound("rigctld") || !toolFound("rigctl"))
    GTEST_SKIP() << "Hamlib's rigctld and rigctl are not installed (Debian package libhamlib-utils)";
  const PttWayOut& way = GetParam();
  Rigctld rigctld;
  int port = freeLoopbackPort();
  ASSERT_GT(port, 0);
  ASSERT_TRUE(rigctld.start(port));
  ASSERT_EQ(rigctld.query("t"), "0");

  TerminalSession session;
  StationConfig config;
  config.myCall = "W1AW ";
  config.loopsPerSecond = 1000000;
  session.folder().write("cw.dat", configFileText(config));
  session.start({.environment = {{"TAVRIN_RIG", "rigctld:127.0.0.1:" + std::to_string(port)},
                                 {"TAVRIN_PTT", "rig"}}});
  ASSERT_TRUE(session.waitForText("Working: NONE")) << session.screenText();
  // Keyed only once the rig is open: its reading on row 1 says it is.
  ASSERT_TRUE(session.waitFor([&](const std::string&) { return rowShows(row1(session), 60, "145.000.0"); }))
      << session.screenText();
  for (const char* key : {"Up", "Up", "Up", "Up", "Enter"}) session.pressKey(key);
  ASSERT_TRUE(session.waitForText("MISCELLANEOUS OPTIONS")) << session.screenText();
  session.sendKeys("T");
  ASSERT_TRUE(session.waitForText("KEY TRANSMITTER")) << session.screenText();
  ASSERT_TRUE(TerminalSession::waitUntil([&] { return rigctld.query("t") == "1"; })) << "PTT never went on";

  if (way.signalNumber == 0) {
    session.sendKeys("x");
    ASSERT_TRUE(session.waitForText("Use Arrow keys to position highlighted block")) << session.screenText();
    ASSERT_EQ(rigctld.query("t"), "0") << "Tune's end drops PTT";
    session.pressKey("Right");
    session.pressKey("Enter");
  } else {
    session.signal(way.signalNumber);
  }
  ASSERT_TRUE(session.waitForExit()) << way.name << "\n" << session.screenText();
  EXPECT_TRUE(TerminalSession::waitUntil([&] { return rigctld.query("t") == "0"; })) << way.name;
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfWayOut, RigPttEndToEnd,
                         ::testing::Values(PttWayOut{"QUIT", 0}, PttWayOut{"SIGTERM", SIGTERM},
                                           PttWayOut{"SIGHUP", SIGHUP}, PttWayOut{"SIGSEGV", SIGSEGV}),
                         [](const auto& info) { return std::string(info.param.name); });

// rigctld stops answering (SIGSTOP) while the station sends or is about to:
// whatever was asked of it meanwhile, once it goes on and the program has
// found it again the rig is not transmitting.
struct StallMoment {
  const char* name;
  bool sendingBeforeTheStall;  // a long text under way, ended by F1 during the stall
};

class RigPttStallEndToEnd : public ::testing::TestWithParam<StallMoment> {};

TEST_P(RigPttStallEndToEnd, RigIsOffOnceRigctldGoesOn) {
  if (!toolFound("rigctld") || !toolFound("rigctl"))
    GTEST_SKIP() << "Hamlib's rigctld and rigctl are not installed (Debian package libhamlib-utils)";
  const StallMoment& moment = GetParam();
  Rigctld rigctld;
  int port = freeLoopbackPort();
  ASSERT_GT(port, 0);
  ASSERT_TRUE(rigctld.start(port));

  TerminalSession session;
  StationConfig config;
  config.myCall = "W1AW ";
  config.loopsPerSecond = 1000000;
  session.folder().write("cw.dat", configFileText(config));
  session.start({.environment = {{"TAVRIN_RIG", "rigctld:127.0.0.1:" + std::to_string(port)},
                                 {"TAVRIN_PTT", "rig"}}});
  ASSERT_TRUE(session.waitFor([&](const std::string&) { return rowShows(row1(session), 60, "145.000.0"); }))
      << session.screenText();
  session.pressKey("Left");  // the Keyboard block: keyboard mode
  ASSERT_TRUE(session.waitForText("F1")) << session.screenText();
  if (moment.sendingBeforeTheStall) {
    session.sendKeys("PARIS PARIS PARIS PARIS PARIS PARIS PARIS PARIS PARIS PARIS");
    ASSERT_TRUE(TerminalSession::waitUntil([&] { return rigctld.query("t") == "1"; })) << "PTT never went on";
    rigctld.pause();
    // The program has seen the rig go quiet (a second or so) before F1 comes.
    ASSERT_TRUE(session.waitFor([&](const std::string&) { return rowShows(row1(session), 60, "NO ANSWER"); }))
        << session.screenText();
    session.pressKey("F1");
  } else {
    rigctld.pause();
    session.sendKeys("E");  // PTT asked for from a rig that does not answer: nothing is keyed
    ASSERT_TRUE(session.waitForText("PTT through the rig: ")) << session.screenText();
  }
  rigctld.resume();
  ASSERT_TRUE(session.waitFor([&](const std::string&) { return rowShows(row1(session), 60, "145.000.0"); }))
      << "the program never found rigctld again\n" << session.screenText();
  EXPECT_TRUE(TerminalSession::waitUntil([&] { return rigctld.query("t") == "0"; }))
      << moment.name << ": the rig stays in transmit";
  session.signal(SIGTERM);
  ASSERT_TRUE(session.waitForExit()) << session.screenText();
}

// rigctld started without -P answers, but has no PTT to switch: the bottom
// row says so, not that the rig is not connected, and nothing is keyed.
TEST(RigPttEndToEnd, RigWithoutPttIsToldAsOne) {
  if (!toolFound("rigctld")) GTEST_SKIP() << "Hamlib's rigctld is not installed (Debian package libhamlib-utils)";
  Rigctld rigctld;
  int port = freeLoopbackPort();
  ASSERT_TRUE(rigctld.start(port, false));
  TerminalSession session;
  StationConfig config;
  config.myCall = "W1AW ";
  config.loopsPerSecond = 1000000;
  session.folder().write("cw.dat", configFileText(config));
  session.start({.environment = {{"TAVRIN_RIG", "rigctld:127.0.0.1:" + std::to_string(port)}, {"TAVRIN_PTT", "rig"}}});
  ASSERT_TRUE(session.waitFor([&](const std::string&) { return rowShows(row1(session), 60, "145.000.0"); }))
      << session.screenText();
  session.pressKey("Left");
  session.sendKeys("E");
  EXPECT_TRUE(session.waitForText("has no PTT")) << session.screenText();
  EXPECT_EQ(session.screenText().find("not connected"), std::string::npos) << session.screenText();
  for (const std::string& line : session.traceLines())
    EXPECT_EQ(line.find(" 888 1"), std::string::npos) << "keyed without PTT: " << line;
  session.signal(SIGTERM);
  ASSERT_TRUE(session.waitForExit());
}

INSTANTIATE_TEST_SUITE_P(AroundTheStall, RigPttStallEndToEnd,
                         ::testing::Values(StallMoment{"F1WhileRigctldIsStopped", true},
                                           StallMoment{"FirstKeystrokeWhileRigctldIsStopped", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin::testing
