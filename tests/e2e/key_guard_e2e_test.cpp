// The key guard: the real program is killed with SIGKILL in the middle of a
// dash, where no handler of its own can run; the guard it started must put
// the key up and PTT off, on every kind of line: the port trace with PTT on
// a data pin, a serial port's DTR (key) and RTS (PTT), and the rig's PTT
// through Hamlib's rigctld.  How fast it does so is measured by
// `tavrin-bench guard`, not here.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "support/rig_daemon.h"
#include "support/terminal_session.h"

namespace tavrin::testing {
namespace {

constexpr int kDataRegister = 888;

// The last value the trace shows written to the data register; -1 when none.
int lastDataValue(const std::vector<std::string>& trace) {
  int last = -1;
  for (const std::string& line : trace) {
    std::istringstream fields(line);
    std::string seconds;
    int address = 0, value = 0;
    if (fields >> seconds >> address >> value && address == kDataRegister) last = value;
  }
  return last;
}

// The last "DTR n" or "RTS n" of the modem lines' log, as 0 or 1; -1 when none.
int lastLineLevel(const std::string& log, const std::string& name) {
  size_t at = log.rfind(name + " ");
  return at == std::string::npos ? -1 : log[at + name.size() + 1] - '0';
}

// A pseudo-terminal standing for a serial port: its far end held open here.
class SerialStandIn {
 public:
  SerialStandIn() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) path_ = ::ptsname(master_);
  }
  ~SerialStandIn() {
    if (master_ >= 0) ::close(master_);
  }
  const std::string& path() const { return path_; }

 private:
  int master_ = -1;
  std::string path_;
};

enum class Line { PORT_TRACE, SERIAL, RIG };

struct GuardCase {
  const char* name;
  Line line;
};

class KeyGuardEndToEnd : public ::testing::TestWithParam<GuardCase> {
 protected:
  // The key down, and PTT on, as this kind of line shows it.
  bool keyedNow() {
    if ((lastDataValue(session.traceLines()) & 1) != 1) return false;
    switch (GetParam().line) {
      case Line::PORT_TRACE: return true;
      case Line::SERIAL: {
        std::string log = session.folder().read("modem.lines");
        return lastLineLevel(log, "DTR") == 1 && lastLineLevel(log, "RTS") == 1;
      }
      case Line::RIG: return rigctld.ptt() == 1;
    }
    return false;
  }
  bool safeNow() {
    std::vector<std::string> trace = session.traceLines();
    switch (GetParam().line) {
      case Line::PORT_TRACE:
        return lastDataValue(trace) == 0 && !trace.empty() && trace.back().find(" PTT 0") != std::string::npos;
      case Line::SERIAL: {
        std::string log = session.folder().read("modem.lines");
        return lastLineLevel(log, "DTR") == 0 && lastLineLevel(log, "RTS") == 0;
      }
      case Line::RIG: return rigctld.ptt() == 0;
    }
    return false;
  }

  TerminalSession session;
  SerialStandIn serial;
  Rigctld rigctld;
};

TEST_P(KeyGuardEndToEnd, KillDuringADashLeavesTheKeyUpAndPttOff) {
  const GuardCase& c = GetParam();
  TerminalSession::Options options;
  switch (c.line) {
    case Line::PORT_TRACE:
      options.environment = {{"TAVRIN_PTT", "parport:3"}};
      break;
    case Line::SERIAL:
      ASSERT_FALSE(serial.path().empty()) << "no pseudo-terminal";
      options.environment = {{"TAVRIN_PORT", "serial:" + serial.path()},
                             {"TAVRIN_PTT", "serial:" + serial.path() + ":rts"},
                             {"LD_PRELOAD", TAVRIN_MODEM_LINES},
                             {"MODEM_LINES_LOG", (session.folder().path() / "modem.lines").string()}};
      break;
    case Line::RIG: {
      if (!toolFound("rigctld")) GTEST_SKIP() << "Hamlib's rigctld is not installed (Debian package libhamlib-utils)";
      int port = freeLoopbackPort();
      ASSERT_TRUE(rigctld.start(port));
      options.environment = {{"TAVRIN_RIG", "rigctld:127.0.0.1:" + std::to_string(port)}, {"TAVRIN_PTT", "rig"}};
      break;
    }
  }
  StationConfig config;
  config.myCall = "W1AW ";
  config.loopsPerSecond = 1000000;  // measured already: no calibration
  session.folder().write("cw.dat", configFileText(config));
  session.start(options);
  ASSERT_TRUE(session.waitForText("Working: NONE")) << session.screenText();
  if (c.line == Line::RIG) {
    // Keyed only once the rig is open: its reading on row 1 says it is.
    ASSERT_TRUE(session.waitFor([&](const std::string& screen) { return screen.find("145.000.0") != std::string::npos; }))
        << session.screenText();
  }
  session.pressKey("Left");  // the Keyboard block: keyboard mode
  session.sendKeys("TTTTTTTTTTTTTTTTTTTTTTTTTTTTTT");
  ASSERT_TRUE(TerminalSession::waitUntil([&] { return keyedNow(); })) << c.name << ": never keyed\n"
                                                                      << session.screenText();
  session.signal(SIGKILL);
  ASSERT_TRUE(session.waitForExit()) << c.name;
  EXPECT_TRUE(TerminalSession::waitUntil([&] { return safeNow(); })) << c.name << ": the transmitter stays keyed";
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfLine, KeyGuardEndToEnd,
                         ::testing::Values(GuardCase{"ParallelPortTraceWithPttPin", Line::PORT_TRACE},
                                           GuardCase{"SerialDtrKeyRtsPtt", Line::SERIAL},
                                           GuardCase{"RigctldPtt", Line::RIG}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin::testing
