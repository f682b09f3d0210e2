// The port trace: one line per port write, started afresh by every run.

#include <gtest/gtest.h>

#include <string>

#include "platform/setup/sim_platform.h"
#include "support/sim_station.h"

namespace tavrin::testing {
namespace {

TEST(PortTrace, EachRunStartsTheFileAfreshWithItsOwnWrites) {
  TempFolder folder;
  const std::string path = (folder.path() / "port.trace").string();
  for (int value : {1, 0}) {
    SimPlatform sim;
    ASSERT_TRUE(sim.devices->openPortTrace(path));
    sim.clock.advance(millis(1.5));
    sim.devices->portWrite(888, value);
  }
  // Only the second run's write: the first run's line is gone, not followed
  // by a second line whose time starts again at 0.
  EXPECT_EQ(folder.read("port.trace"), "0.001500 888 0\n");
}

TEST(PortTrace, AFileThatCannotBeWrittenIsRefused) {
  TempFolder folder;
  SimPlatform sim;
  EXPECT_FALSE(sim.devices->openPortTrace((folder.path() / "missing" / "port.trace").string()));
  sim.devices->portWrite(888, 1);  // no trace, no failure
}

}  // namespace
}  // namespace tavrin::testing
