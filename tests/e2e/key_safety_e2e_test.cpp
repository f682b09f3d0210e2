// The key never sticks: the real program holds the transmitter keyed in Tune
// and is then ended or stopped every way it can be, by the operator or by a
// signal or a crash; the last write to the data register must put the key up
// each time.

#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "support/terminal_session.h"

namespace tavrin::testing {
namespace {

const char* const kMenuHint = "Use Arrow keys to position highlighted block";
constexpr int kDataRegister = 888;  // the default port
constexpr int kKeyDown = 1;
constexpr int kKeyUp = 0;

struct PortWrite {
  int address = -1;
  int value = -1;
};

std::vector<PortWrite> dataRegisterWrites(const std::vector<std::string>& trace) {
  std::vector<PortWrite> writes;
  for (const std::string& line : trace) {
    std::istringstream fields(line);
    std::string seconds;
    PortWrite write;
    if (fields >> seconds >> write.address >> write.value && write.address == kDataRegister) writes.push_back(write);
  }
  return writes;
}

struct WayOut {
  const char* name;
  int signalNumber;  // 0: the operator leaves Tune and chooses QUIT
};

class KeySafetyEndToEndBase : public ::testing::Test {
 protected:
  void SetUp() override {
    StationConfig config;
    config.myCall = "K1ABC ";
    config.loopsPerSecond = 2345678;  // measured already: no calibration at start
    session.folder().write("cw.dat", configFileText(config));
  }

  int lastDataValue() {
    std::vector<PortWrite> writes = dataRegisterWrites(session.traceLines());
    return writes.empty() ? -1 : writes.back().value;
  }

  // From the main menu into Tune, where the key is held down until a key is pressed.
  void keyDownInTune() {
    ASSERT_TRUE(session.waitForText(kMenuHint)) << session.screenText();
    // Working block 14, up four rows to OPTIONS, then T for Tune.
    for (const char* key : {"Up", "Up", "Up", "Up", "Enter"}) session.pressKey(key);
    ASSERT_TRUE(session.waitForText("MISCELLANEOUS OPTIONS")) << session.screenText();
    session.sendKeys("T");
    ASSERT_TRUE(session.waitForText("KEY TRANSMITTER")) << session.screenText();
    ASSERT_TRUE(TerminalSession::waitUntil([&] { return lastDataValue() == kKeyDown; }))
        << "the key never went down";
  }

  TerminalSession session;
};

class KeySafetyEndToEnd : public KeySafetyEndToEndBase, public ::testing::WithParamInterface<WayOut> {};

TEST_P(KeySafetyEndToEnd, KeyHeldDownInTuneIsUpAfterTheProgramEnds) {
  session.start();
  keyDownInTune();

  const WayOut& way = GetParam();
  if (way.signalNumber == 0) {
    session.sendKeys("x");  // back to the main menu, on OPTIONS; QUIT is to its right
    ASSERT_TRUE(session.waitForText(kMenuHint)) << session.screenText();
    session.pressKey("Right");
    session.pressKey("Enter");
  } else {
    session.signal(way.signalNumber);
  }
  ASSERT_TRUE(session.waitForExit()) << way.name << "\n" << session.screenText();
  EXPECT_EQ(lastDataValue(), kKeyUp) << way.name;
  EXPECT_TRUE(session.alternateScreenOff()) << way.name;
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, KeySafetyEndToEnd,
                         ::testing::Values(WayOut{"QUIT", 0}, WayOut{"SIGINT", SIGINT}, WayOut{"SIGTERM", SIGTERM},
                                           WayOut{"SIGHUP", SIGHUP}, WayOut{"SIGQUIT", SIGQUIT},
                                           WayOut{"SIGSEGV", SIGSEGV}, WayOut{"SIGABRT", SIGABRT},
                                           WayOut{"SIGBUS", SIGBUS}, WayOut{"SIGFPE", SIGFPE},
                                           WayOut{"SIGILL", SIGILL}, WayOut{"SIGUSR1", SIGUSR1},
                                           WayOut{"SIGUSR2", SIGUSR2}, WayOut{"SIGALRM", SIGALRM},
                                           WayOut{"SIGVTALRM", SIGVTALRM}, WayOut{"SIGPROF", SIGPROF},
                                           WayOut{"SIGXCPU", SIGXCPU}, WayOut{"SIGXFSZ", SIGXFSZ},
                                           WayOut{"SIGTRAP", SIGTRAP}, WayOut{"SIGSYS", SIGSYS},
                                           WayOut{"SIGSTKFLT", SIGSTKFLT}, WayOut{"SIGPWR", SIGPWR},
                                           WayOut{"SIGIO", SIGIO}, WayOut{"SIGRTMIN", SIGRTMIN},
                                           WayOut{"SIGRTMAX", SIGRTMAX}),
                         [](const ::testing::TestParamInfo<WayOut>& info) { return std::string(info.param.name); });

// With PTT on a data pin of the port (pin 3, bit 1) both lines are held in
// Tune; every way out leaves the data register at 0 and the last PTT line of
// the trace at 0.
class PttSafetyEndToEnd : public KeySafetyEndToEndBase, public ::testing::WithParamInterface<WayOut> {
 protected:
  std::string lastPttLine() {
    std::string last;
    for (const std::string& line : session.traceLines())
      if (line.find(" PTT ") != std::string::npos) last = line.substr(line.find(" PTT ") + 1);
    return last;
  }
};

TEST_P(PttSafetyEndToEnd, KeyAndPttHeldInTuneAreBothOffAfterTheProgramEnds) {
  session.start({.environment = {{"TAVRIN_PTT", "parport:3"}, {"TAVRIN_PTT_LEAD", "20"}}});
  ASSERT_TRUE(session.waitForText(kMenuHint)) << session.screenText();
  for (const char* key : {"Up", "Up", "Up", "Up", "Enter"}) session.pressKey(key);
  ASSERT_TRUE(session.waitForText("MISCELLANEOUS OPTIONS")) << session.screenText();
  session.sendKeys("T");
  ASSERT_TRUE(TerminalSession::waitUntil([&] { return lastDataValue() == 3; })) << "key and PTT never went on";
  EXPECT_EQ(lastPttLine(), "PTT 1");

  const WayOut& way = GetParam();
  if (way.signalNumber == 0) {
    session.sendKeys("x");
    ASSERT_TRUE(session.waitForText(kMenuHint)) << session.screenText();
    session.pressKey("Right");
    session.pressKey("Enter");
  } else {
    session.signal(way.signalNumber);
  }
  ASSERT_TRUE(session.waitForExit()) << way.name << "\n" << session.screenText();
  EXPECT_EQ(lastDataValue(), 0) << way.name;
  EXPECT_EQ(lastPttLine(), "PTT 0") << way.name;
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfWayOut, PttSafetyEndToEnd,
                         ::testing::Values(WayOut{"QUIT", 0}, WayOut{"SIGTERM", SIGTERM}, WayOut{"SIGHUP", SIGHUP},
                                           WayOut{"SIGSEGV", SIGSEGV}, WayOut{"SIGABRT", SIGABRT},
                                           WayOut{"SIGRTMIN", SIGRTMIN}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stopped from a shell (job control): key up and the terminal given back
// while stopped; after CONT the screen is back and the program goes on, the
// key up until something keys it again.
struct StopWay {
  const char* name;
  int signalNumber;
  // As a shell's job (the system stops it), or leading a session of its own
  // (the system does not stop it: the terminal is given back and taken again at once).
  bool foregroundJob;
};

class KeySafetyStopEndToEnd : public KeySafetyEndToEndBase, public ::testing::WithParamInterface<StopWay> {};

TEST_P(KeySafetyStopEndToEnd, KeyHeldDownInTuneIsUpWhileStoppedAndTheProgramGoesOnAfterwards) {
  const StopWay& way = GetParam();
  session.start({.foregroundJob = way.foregroundJob});
  keyDownInTune();

  session.signal(way.signalNumber);
  if (way.foregroundJob) {
    ASSERT_TRUE(TerminalSession::waitUntil([&] { return session.isStopped(); })) << way.name << " did not stop it";
    EXPECT_EQ(lastDataValue(), kKeyUp) << way.name;
    EXPECT_TRUE(session.alternateScreenOff()) << way.name;
    session.signal(SIGCONT);
  }
  ASSERT_TRUE(session.waitFor([&](const std::string& screen) {
    return screen.find("KEY TRANSMITTER") != std::string::npos && !session.alternateScreenOff();
  })) << way.name << "\n" << session.screenText();
  EXPECT_FALSE(session.isStopped());
  EXPECT_EQ(lastDataValue(), kKeyUp) << way.name;

  session.sendKeys("x");  // Tune ends: the main menu on OPTIONS, QUIT to its right
  ASSERT_TRUE(session.waitForText(kMenuHint)) << session.screenText();
  session.pressKey("Right");
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForExit()) << way.name << "\n" << session.screenText();
  EXPECT_EQ(session.exitStatus(), 0) << way.name;
  EXPECT_EQ(lastDataValue(), kKeyUp) << way.name;
}

INSTANTIATE_TEST_SUITE_P(EveryStop, KeySafetyStopEndToEnd,
                         ::testing::Values(StopWay{"SIGTSTP", SIGTSTP, true}, StopWay{"SIGTTIN", SIGTTIN, true},
                                           StopWay{"SIGTTOU", SIGTTOU, true},
                                           StopWay{"SIGTSTP_leading_its_own_session", SIGTSTP, false}),
                         [](const ::testing::TestParamInfo<StopWay>& info) { return std::string(info.param.name); });

// Stopped in the middle of a message: key up while stopped, and after CONT
// nothing goes on by itself: what was waiting is dropped, as an abort drops
// it, and the window says so.
class KeySafetyStopWhileKeyingEndToEnd : public KeySafetyEndToEndBase {};

TEST_F(KeySafetyStopWhileKeyingEndToEnd, NothingGoesOnAfterAStop) {
  session.start({.foregroundJob = true});
  ASSERT_TRUE(session.waitForText(kMenuHint)) << session.screenText();
  // Left of the Working block is the Keyboard block: keyboard mode.
  session.pressKey("Left");
  session.sendKeys("TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT");
  ASSERT_TRUE(TerminalSession::waitUntil([&] { return lastDataValue() == kKeyDown; })) << "the key never went down";

  session.signal(SIGTSTP);
  ASSERT_TRUE(TerminalSession::waitUntil([&] { return session.isStopped(); })) << "SIGTSTP did not stop it";
  EXPECT_EQ(lastDataValue(), kKeyUp);
  size_t writesWhileStopped = dataRegisterWrites(session.traceLines()).size();
  session.signal(SIGCONT);
  ASSERT_TRUE(session.waitForText("STOPPED - what was waiting is not sent")) << session.screenText();
  std::vector<PortWrite> writes = dataRegisterWrites(session.traceLines());
  for (size_t i = writesWhileStopped; i < writes.size(); ++i)
    EXPECT_NE(writes[i].value, kKeyDown) << "keyed after the stop, write " << i;
  EXPECT_EQ(lastDataValue(), kKeyUp);
  // Keying goes on when the operator sends again.
  session.sendKeys("E");
  ASSERT_TRUE(TerminalSession::waitUntil([&] { return dataRegisterWrites(session.traceLines()).back().value == kKeyDown; }))
      << "a key typed after the stop was not keyed";
  session.signal(SIGTERM);
  ASSERT_TRUE(session.waitForExit()) << session.screenText();
  EXPECT_EQ(lastDataValue(), kKeyUp);
}

// A keying device that cannot be used is never passed over in silence: the
// operator reads why, and how to mend it, before the first screen.
TEST(KeyingDeviceEndToEnd, UnusableDeviceIsToldBeforeTheFirstScreenUntilAKeyIsPressed) {
  TerminalSession session;
  StationConfig config;
  config.loopsPerSecond = 2345678;
  session.folder().write("cw.dat", configFileText(config));
  std::string device = (session.folder().path() / "ttyUSB9").string();
  session.start({.environment = {{"TAVRIN_PORT", "serial:" + device}}});
  ASSERT_TRUE(session.waitForText("The simulated port is used instead")) << session.screenText();
  std::string screen = session.screenText();
  EXPECT_NE(screen.find(device + ": no such device: plug the keying interface in"), std::string::npos) << screen;
  EXPECT_EQ(screen.find(kMenuHint), std::string::npos) << screen;
  session.sendKeys(" ");
  EXPECT_TRUE(session.waitForText(kMenuHint)) << session.screenText();
}

}  // namespace
}  // namespace tavrin::testing
