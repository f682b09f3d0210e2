// The real program in a real terminal: start-up, and every way it can end.

#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>
#include <string>

#include "core/config.h"
#include "support/terminal_session.h"

namespace tavrin::testing {
namespace {

// A configuration that needs no calibration at start.
std::string calibratedConfig() {
  StationConfig config;
  config.myCall = "K1ABC ";
  config.loopsPerSecond = 1234567;
  return configFileText(config);
}

class StartupEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { session.folder().write("cw.dat", calibratedConfig()); }

  // The last port write of the run, as "<address> <value>".
  std::string lastPortWrite() {
    std::vector<std::string> lines = session.traceLines();
    if (lines.empty()) return "(no trace)";
    std::istringstream fields(lines.back());
    std::string seconds, address, value;
    fields >> seconds >> address >> value;
    return address + " " + value;
  }

  TerminalSession session;
};

TEST_F(StartupEndToEnd, StartsAndCreatesTheLog) {
  session.start();
  ASSERT_TRUE(TerminalSession::waitUntil([&] { return session.folder().exists("log.dat"); }));
  EXPECT_EQ(session.folder().read("log.dat"),
            "CALL\r\nNAME\r\nCITY\r\nSTATE\r\nDATE\r\nTIME\r\nREPORT\r\nNOTES\r\n");
  session.signal(SIGTERM);
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(lastPortWrite(), "888 0");
}

}  // namespace
}  // namespace tavrin::testing
