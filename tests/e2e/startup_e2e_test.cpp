// The real program in a real terminal: start-up, the size check, and every
// way it can end — each must leave the key line up and the terminal restored.

#include <gtest/gtest.h>
#include <signal.h>

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "core/config.h"
#include "support/terminal_session.h"

namespace tavrin::testing {
namespace {

const char* const kMenuHint = "Use Arrow keys to position highlighted block";

// A configuration that needs no calibration at start.
std::string calibratedConfig() {
  StationConfig config;
  config.myCall = "K1ABC ";
  config.speedWpm = 20;
  config.loopsPerSecond = 1234567;
  return configFileText(config);
}

// "<address> <value>" of a trace line ("<seconds> <address> <value>").
std::string portWriteOf(const std::string& traceLine) {
  std::istringstream fields(traceLine);
  std::string seconds, address, value;
  fields >> seconds >> address >> value;
  return address + " " + value;
}

class StartupEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { session.folder().write("cw.dat", calibratedConfig()); }

  std::string lastPortWrite() {
    std::vector<std::string> lines = session.traceLines();
    return lines.empty() ? "(no trace)" : portWriteOf(lines.back());
  }
  bool keyWentDown() {
    for (const std::string& line : session.traceLines())
      if (portWriteOf(line) == "888 1") return true;
    return false;
  }
  // Up to the main menu, on the full screen.
  void startToMenu() {
    session.start();
    ASSERT_TRUE(session.waitForText(kMenuHint)) << session.screenText();
  }

  TerminalSession session;
};

TEST_F(StartupEndToEnd, StartsFullScreenInAnEmptyFolder) {
  startToMenu();
  EXPECT_FALSE(session.alternateScreenOff());
  EXPECT_EQ(session.folder().read("log.dat"),
            "CALL\r\nNAME\r\nCITY\r\nSTATE\r\nDATE\r\nTIME\r\nREPORT\r\nNOTES\r\n");
  std::string screen = session.screenText();
  EXPECT_NE(screen.find("TAVRIN MORSE PROGRAM"), std::string::npos) << screen;
  // The drawn rules arrive as line-drawing characters.
  EXPECT_NE(screen.find("\xE2\x94\x80"), std::string::npos) << screen;
}

TEST_F(StartupEndToEnd, TheHighlightedBlockIsInReverseVideo) {
  startToMenu();
  // tmux shows reverse video as SGR 7 in front of the highlighted block.
  std::string screen = session.screenWithAttributes();
  size_t reverse = screen.find("\x1b[7m");
  ASSERT_NE(reverse, std::string::npos) << screen;
  EXPECT_NE(screen.substr(reverse, 60).find("Working"), std::string::npos) << screen;
}

// How the program is made to end, and whether the terminal is still there to
// be looked at afterwards.
struct Ending {
  const char* name;
  int signalNumber;  // 0: the terminal is closed under it
};
void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class EndingEndToEnd : public StartupEndToEnd, public ::testing::WithParamInterface<Ending> {
 protected:
  void endTheProgram() {
    if (GetParam().signalNumber == 0)
      session.closeTerminal();
    else
      session.signal(GetParam().signalNumber);
    ASSERT_TRUE(session.waitForExit()) << GetParam().name;
  }
  void expectRestored() {
    EXPECT_EQ(lastPortWrite(), "888 0") << GetParam().name;
    if (GetParam().signalNumber == 0) return;
    EXPECT_TRUE(session.alternateScreenOff()) << GetParam().name;
    // It ends as the signal says (a parent shell or service sees why).
    EXPECT_EQ(session.exitSignal(), GetParam().signalNumber) << GetParam().name;
  }
};

TEST_P(EndingEndToEnd, OnTheMainMenu) {
  startToMenu();
  endTheProgram();
  expectRestored();
}

TEST_P(EndingEndToEnd, WhileKeying) {
  startToMenu();
  // Left of the Working block is the Keyboard block: keyboard mode.  A long
  // text keeps the transmitter busy; the program is ended mid-character.
  session.pressKey("Left");
  session.sendKeys("TTTTTTTTTTTTTTTTTTTT");
  ASSERT_TRUE(TerminalSession::waitUntil([&] { return keyWentDown(); })) << session.screenText();
  endTheProgram();
  expectRestored();
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, EndingEndToEnd,
                         ::testing::Values(Ending{"SIGTERM", SIGTERM}, Ending{"SIGINT", SIGINT},
                                           Ending{"SIGHUP", SIGHUP}, Ending{"SIGQUIT", SIGQUIT},
                                           Ending{"closed terminal", 0}),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

TEST_F(StartupEndToEnd, CtrlCEndsTheProgramWithTheKeyUp) {
  startToMenu();
  session.pressKey("Left");
  session.sendKeys("TTTTTTTTTTTTTTTTTTTT");
  ASSERT_TRUE(TerminalSession::waitUntil([&] { return keyWentDown(); })) << session.screenText();
  session.pressKey("C-c");
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.exitSignal(), SIGINT);
  EXPECT_EQ(lastPortWrite(), "888 0");
  EXPECT_TRUE(session.alternateScreenOff());
}

TEST_F(StartupEndToEnd, ASmallTerminalIsToldAndTheScreenComesBackWhenItGrows) {
  session.start({.columns = 60, .rows = 20});
  // At 60 columns the message takes two lines; look for both halves.
  ASSERT_TRUE(session.waitFor([&](const std::string& screen) {
    return screen.find("Tavrin needs a terminal of at least 80 x 25;") != std::string::npos &&
           screen.find("this one is 60 x 20.") != std::string::npos;
  })) << session.screenText();
  EXPECT_EQ(session.screenText().find(kMenuHint), std::string::npos);

  session.resize(80, 25);
  ASSERT_TRUE(session.waitForText(kMenuHint)) << session.screenText();
  EXPECT_EQ(session.screenText().find("Tavrin needs"), std::string::npos);

  session.resize(70, 25);
  ASSERT_TRUE(session.waitForText("this one is 70 x 25.")) << session.screenText();
}

TEST(StartupWithoutTerminal, RefusesPlainlyAndTouchesNothing) {
  TempFolder folder;
  std::string command = "cd '" + folder.path().string() + "' && TAVRIN_PORT_TRACE=port.trace '" +
                        TAVRIN_BINARY + "' </dev/null >out.txt 2>err.txt";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(folder.read("err.txt").find("must both be a terminal"), std::string::npos)
      << folder.read("err.txt");
  EXPECT_EQ(folder.read("out.txt"), "");
  EXPECT_FALSE(folder.exists("log.dat"));
}

// A word on the command line that the station does not know is told in one
// line, and start-up goes on without it.
TEST(CommandLineEndToEnd, UnknownWordIsToldAndIgnored) {
  TerminalSession session;
  StationConfig config;
  config.loopsPerSecond = 1000000;
  session.folder().write("cw.dat", configFileText(config));
  TerminalSession::Options options;
  options.arguments = {"bogus"};
  session.start(options);
  ASSERT_TRUE(session.waitForText("tavrin: unknown word \"bogus\" ignored")) << session.screenText();
  session.pressKey("Enter");
  EXPECT_TRUE(session.waitForText("Working: NONE")) << session.screenText();
}

// A mistyped "--" word ends the program with the usage before the station
// starts: nothing is calibrated, keyed or created in the folder.
TEST(CommandLineEndToEnd, UnknownDashWordEndsBeforeAnythingIsCreated) {
  TempFolder folder;
  std::string command = "cd '" + folder.path().string() + "' && TAVRIN_PORT_TRACE=port.trace '" +
                        TAVRIN_BINARY + "' --expor-adif >out.txt 2>err.txt";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(folder.read("err.txt").rfind("tavrin: unknown word \"--expor-adif\"\nUsage: tavrin [AUTO]\n", 0), 0u)
      << folder.read("err.txt");
  EXPECT_EQ(folder.read("out.txt"), "");
  for (const char* name : {"log.dat", "cw.dat", "port.trace"}) EXPECT_FALSE(folder.exists(name)) << name;
}

}  // namespace
}  // namespace tavrin::testing
