// Getting real-time scheduling, with the system's part played by the test:
// privilege, a real-time allowance (RLIMIT_RTPRIO), RealtimeKit on a bus that
// grants or refuses, and no bus at all.

#include "platform/time/realtime.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

namespace tavrin {
namespace {

// Plays the operating system for applyRealtimeTiming, so that the ways to real-time scheduling can
// be tried without needing privilege or a bus. FakeSystem holds the answers a test sets beforehand
// and records what it is asked; the FakeKit it hands out has no state of its own and works on that
// same FakeSystem. A test arranges the fields, calls applyRealtimeTiming once, then compares the
// timing returned with the requests recorded. The order expected is: scheduling already in force,
// FIFO at 20, FIFO at the user's allowance, RealtimeKit, and last a short slice under ordinary
// scheduling.
struct KitCall {
  uint64_t thread;
  uint32_t priority;
  int64_t cpuLimitAtCall;  // the RLIMIT_RTTIME in force when the request was made
};

// FakeKit keeps a reference to FakeSystem and FakeSystem creates FakeKit, so one must be named
// before it is defined. For the same reason the bodies of FakeKit's methods come after FakeSystem.
class FakeSystem;

class FakeKit : public RealtimeKit {
 public:
  // The kit only borrows the system that made it, so that FakeSystem must outlive it.
  FakeKit(FakeSystem& system) : system_(system) {}
  bool property(const std::string& name, int64_t& value, std::string& error) override;
  bool makeThreadRealtime(uint64_t threadId, uint32_t priority, std::string& error) override;

 private:
  FakeSystem& system_;
};

class FakeSystem : public SchedulingSystem {
 public:
  // The system's answers.
  std::string policyInForce;
  int priorityInForce = 0;
  // The bound itself still passes: with 10 here, a request for 20 gets -EPERM and one for 10
  // succeeds.
  int highestFifoAllowed = 0;  // what sched_setscheduler lets through (0: nothing)
  // Only reported, not enforced: setFifo goes by highestFifoAllowed, so a test can announce an
  // allowance that is refused all the same.
  long rtprioLimit = 0;
  bool busThere = true;
  // With these defaults the kit grants 20. Removing a name makes property() fail, which plays a
  // kit that does not answer.
  std::map<std::string, int64_t> kitProperties = {{"MaxRealtimePriority", 20}, {"RTTimeUSecMax", 200000}};
  std::string kitRefusal;  // non-empty: MakeThreadRealtime answers with this error

  // What the program asked for.
  std::vector<int> fifoRequests;
  std::vector<KitCall> kitCalls;
  int64_t cpuLimit = -1;  // -1: unlimited
  bool slackSet = false;
  int64_t sliceMicros = 0;   // the slice asked for (0: none)
  bool sliceRefused = false;  // a kernel without custom slices

  std::string realtimePolicy(int& priority) override {
    priority = priorityInForce;
    return policyInForce;
  }
  int setFifo(int priority) override {
    // Recorded before the check, so that refused attempts show up in fifoRequests too.
    fifoRequests.push_back(priority);
    if (priority > highestFifoAllowed) return -EPERM;
    policyInForce = "SCHED_FIFO";
    priorityInForce = priority;
    return 0;
  }
  long realtimePriorityLimit() override { return rtprioLimit; }
  int limitRealtimeCpu(int64_t micros) override {
    cpuLimit = micros;
    return 0;
  }
  // The single = is meant: it records the request and returns true in one expression.
  bool setFineTimerSlack() override { return slackSet = true; }
  int shortenSlice(int64_t micros) override {
    // Kept even when the slice is refused, so the field shows what was asked for, not what was
    // granted.
    sliceMicros = micros;
    return sliceRefused ? -EINVAL : 0;
  }
  uint64_t threadId() override { return 4242; }
  std::unique_ptr<RealtimeKit> connectRealtimeKit(std::string& why) override {
    if (!busThere) {
      why = "no system bus (No such file or directory)";
      return nullptr;
    }
    return std::make_unique<FakeKit>(*this);
  }
};

bool FakeKit::property(const std::string& name, int64_t& value, std::string& error) {
  auto found = system_.kitProperties.find(name);
  if (found == system_.kitProperties.end()) {
    error = "Unknown property " + name;
    return false;
  }
  value = found->second;
  return true;
}

bool FakeKit::makeThreadRealtime(uint64_t threadId, uint32_t priority, std::string& error) {
  // Copies the CPU limit as it stands at this moment; looking at cpuLimit after the run could not
  // tell whether it was set before the request or after it. Refused requests are recorded as well.
  system_.kitCalls.push_back({threadId, priority, system_.cpuLimit});
  if (!system_.kitRefusal.empty()) {
    error = system_.kitRefusal;
    return false;
  }
  // A different policy from the one setFifo sets, so the description shows which way led to
  // real-time scheduling.
  system_.policyInForce = "SCHED_RR";
  system_.priorityInForce = static_cast<int>(priority);
  return true;
}

TEST(RealtimeTimingTest, PrivilegeGivesFifoAndNothingElseIsAsked) {
  FakeSystem system;
  system.highestFifoAllowed = 99;
  RealtimeTiming timing = applyRealtimeTiming(system);
  EXPECT_TRUE(timing.realtime);
  EXPECT_EQ(timing.description, "SCHED_FIFO priority 20 (privilege), timer slack 1 ns");
  EXPECT_EQ(system.fifoRequests, std::vector<int>{20});
  EXPECT_TRUE(system.kitCalls.empty());
  // Still the initial -1: the CPU limit belongs to the RealtimeKit way and must not be set when
  // FIFO is granted directly.
  EXPECT_EQ(system.cpuLimit, -1);
  EXPECT_EQ(system.sliceMicros, 0);  // a real-time thread has no slice to shorten
}

TEST(RealtimeTimingTest, SchedulingAlreadyInForceIsKept) {
  FakeSystem system;
  system.policyInForce = "SCHED_RR";
  system.priorityInForce = 5;
  RealtimeTiming timing = applyRealtimeTiming(system);
  EXPECT_EQ(timing.description, "SCHED_RR priority 5 (already in force), timer slack 1 ns");
  // highestFifoAllowed is 0 here, so any attempt would have been refused; the empty list shows
  // that none was made.
  EXPECT_TRUE(system.fifoRequests.empty());
  EXPECT_TRUE(system.kitCalls.empty());
}

// The limits.d way: the allowance, not the wanted 20, is what is asked for.
TEST(RealtimeTimingTest, RealtimeAllowanceOfTheUserIsUsedUpToItsLimit) {
  FakeSystem system;
  system.rtprioLimit = 10;
  system.highestFifoAllowed = 10;
  RealtimeTiming timing = applyRealtimeTiming(system);
  EXPECT_TRUE(timing.realtime);
  EXPECT_EQ(timing.priority, 10);
  EXPECT_EQ(timing.grantedBy, "RLIMIT_RTPRIO");
  // 20 exceeds the bound of 10 and is refused, then the allowance of 10 is asked for and granted,
  // so RealtimeKit is not needed.
  EXPECT_EQ(system.fifoRequests, (std::vector<int>{20, 10}));
  EXPECT_TRUE(system.kitCalls.empty());
}

TEST(RealtimeTimingTest, RealtimeKitIsAskedForTheThreadAfterTheCpuLimitIsSet) {
  FakeSystem system;
  system.kitProperties["MaxRealtimePriority"] = 15;
  system.kitProperties["RTTimeUSecMax"] = 200000;
  RealtimeTiming timing = applyRealtimeTiming(system);
  ASSERT_EQ(system.kitCalls.size(), 1u);
  EXPECT_EQ(system.kitCalls[0].thread, 4242u);
  EXPECT_EQ(system.kitCalls[0].priority, 15u);  // no more than the kit grants
  // Would be -1 if the limit were set only after the request.
  EXPECT_EQ(system.kitCalls[0].cpuLimitAtCall, 200000);
  EXPECT_TRUE(timing.realtime);
  EXPECT_EQ(timing.description, "SCHED_RR priority 15 (RealtimeKit), timer slack 1 ns");
}

TEST(RealtimeTimingTest, RealtimeKitGrantingMoreIsAskedForTheWantedPriority) {
  FakeSystem system;
  system.kitProperties["MaxRealtimePriority"] = 99;
  applyRealtimeTiming(system);
  ASSERT_EQ(system.kitCalls.size(), 1u);
  EXPECT_EQ(system.kitCalls[0].priority, 20u);
}

// One way of ending without real-time scheduling. kitCalls is 0 where the attempt ends before the
// request itself (no bus, no property, nothing granted) and 1 where the request is made and
// refused.
struct RefusalCase {
  const char* name;
  void (*arrange)(FakeSystem&);
  const char* expected;
  size_t kitCalls;
};

class RealtimeRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RealtimeRefusalTest, ProgramRunsOnWithOrdinarySchedulingAndSaysWhy) {
  const RefusalCase& c = GetParam();
  FakeSystem system;
  c.arrange(system);
  RealtimeTiming timing = applyRealtimeTiming(system);
  EXPECT_FALSE(timing.realtime);
  EXPECT_EQ(timing.description, c.expected);
  EXPECT_EQ(system.kitCalls.size(), c.kitCalls);
  EXPECT_TRUE(system.slackSet);
  // In microseconds: the same 0.1 ms that the description names.
  EXPECT_EQ(system.sliceMicros, 100);
  EXPECT_EQ(system.policyInForce, "");
}

TEST(RealtimeTimingTest, KernelWithoutShortSlicesLeavesOrdinaryScheduling) {
  FakeSystem system;
  system.busThere = false;
  system.sliceRefused = true;
  RealtimeTiming timing = applyRealtimeTiming(system);
  EXPECT_FALSE(timing.shortSlice);
  // rfind with position 0 matches only at the start. The bracket directly after "scheduling" shows
  // that the "with a 0.1 ms slice" part is left out when the slice is refused.
  EXPECT_EQ(timing.description.rfind("normal scheduling (SCHED_FIFO refused", 0), 0u) << timing.description;
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RealtimeRefusalTest,
    ::testing::Values(
        RefusalCase{"KitRefuses",
                    [](FakeSystem& s) { s.kitRefusal = "Operation not permitted"; },
                    "normal scheduling with a 0.1 ms slice (SCHED_FIFO refused: Operation not permitted; RLIMIT_RTPRIO 0; "
                    "RealtimeKit: Operation not permitted), timer slack 1 ns",
                    1},
        RefusalCase{"NoBus", [](FakeSystem& s) { s.busThere = false; },
                    "normal scheduling with a 0.1 ms slice (SCHED_FIFO refused: Operation not permitted; RLIMIT_RTPRIO 0; "
                    "RealtimeKit: no system bus (No such file or directory)), timer slack 1 ns",
                    0},
        RefusalCase{"KitNotAnswering", [](FakeSystem& s) { s.kitProperties.clear(); },
                    "normal scheduling with a 0.1 ms slice (SCHED_FIFO refused: Operation not permitted; RLIMIT_RTPRIO 0; "
                    "RealtimeKit: Unknown property MaxRealtimePriority), timer slack 1 ns",
                    0},
        RefusalCase{"KitGrantsNothing", [](FakeSystem& s) { s.kitProperties["MaxRealtimePriority"] = 0; },
                    "normal scheduling with a 0.1 ms slice (SCHED_FIFO refused: Operation not permitted; RLIMIT_RTPRIO 0; "
                    "RealtimeKit: it grants no real-time priority), timer slack 1 ns",
                    0},
        RefusalCase{"AllowanceRefusedAndKitRefuses",
                    [](FakeSystem& s) {
                      // highestFifoAllowed stays 0, so both 20 and 5 are refused. The text then
                      // says "RLIMIT_RTPRIO 5 refused", while an allowance of 0 is named without
                      // "refused".
                      s.rtprioLimit = 5;
                      s.kitRefusal = "Failed to make thread realtime";
                    },
                    "normal scheduling with a 0.1 ms slice (SCHED_FIFO refused: Operation not permitted; RLIMIT_RTPRIO 5 refused; "
                    "RealtimeKit: Failed to make thread realtime), timer slack 1 ns",
                    1}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin
