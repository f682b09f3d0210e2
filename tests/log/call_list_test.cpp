// The call list that start-up builds from log.dat, and its growth during a run.

#include <gtest/gtest.h>

#include "log/call_list.h"
#include "log_fixture.h"

namespace tavrin {
namespace {

using namespace tavrin::testing;

struct StartUpCase {
  const char* what;
  bool logExists;
  std::string logContent;
  int callCount;
  size_t slots;
};

class CallListAtStartUp : public ::testing::TestWithParam<StartUpCase> {};

TEST_P(CallListAtStartUp, HoldsTheCallsThenFreeSlots) {
  const StartUpCase& c = GetParam();
  SimStation s;
  if (c.logExists) s.folder.write("log.dat", c.logContent);
  s.startUp();
  const CallList& list = s.station.callList;
  EXPECT_EQ(list.callCount, c.callCount);
  ASSERT_EQ(list.slots.size(), c.slots);
  for (size_t i = static_cast<size_t>(c.callCount); i < list.slots.size(); ++i) EXPECT_EQ(list.slots[i], "*") << "slot " << i + 1;
  if (c.callCount > 0) {
    EXPECT_EQ(list.slots[0], "CALL");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Logs, CallListAtStartUp,
    ::testing::Values(StartUpCase{"NoLog", false, "", 1, 102}, StartUpCase{"EmptyLog", true, "", 0, 101},
                      StartUpCase{"FiveContacts", true,
                                  logBytes({contact("W1AW"), contact("K2ABC"), contact("N3XYZ"), contact("W1AW"),
                                            contact("VE3AAA", "ONTARIO")}),
                                  6, 107},
                      StartUpCase{"RecordCutShort", true, logBytes({contact("W1AW")}) + "K9CUT\r\nBOB\r\n", 3, 104}),
    [](const ::testing::TestParamInfo<StartUpCase>& info) { return std::string(info.param.what); });

TEST(CallList, MissingLogIsCreatedWithItsHeaderRecord) {
  SimStation s;
  s.startUp();
  EXPECT_EQ(s.folder.read("log.dat"), "CALL\r\nNAME\r\nCITY\r\nSTATE\r\nDATE\r\nTIME\r\nREPORT\r\nNOTES\r\n");
}

TEST(CallList, EmptyLogGetsNoHeaderRecord) {
  SimStation s;
  s.folder.write("log.dat", "");
  s.startUp();
  EXPECT_EQ(s.folder.read("log.dat"), "");
}

TEST(CallList, FiveContactsAreInFileOrder) {
  SimStation s;
  s.folder.write("log.dat", logBytes({contact("W1AW"), contact("K2ABC"), contact("N3XYZ"), contact("W1AW"), contact("VE3AAA")}));
  s.startUp();
  std::vector<std::string> calls(s.station.callList.slots.begin(), s.station.callList.slots.begin() + 6);
  EXPECT_EQ(calls, (std::vector<std::string>{"CALL", "W1AW", "K2ABC", "N3XYZ", "W1AW", "VE3AAA"}));
}

// A long evening: far more than 100 calls completed in one run.
TEST(CallList, GrowsPastAHundredAddedCallsAndKeepsFindingThem) {
  SimStation s;
  s.folder.write("log.dat", logBytes({contact("W1AW")}));
  s.startUp();
  for (int i = 0; i < 350; ++i) addToCallList(s.station, numbered("K", i));
  const CallList& list = s.station.callList;
  EXPECT_EQ(list.callCount, 352);
  ASSERT_GT(list.slots.size(), 352u);
  EXPECT_EQ(list.slots[351], "K349");
  EXPECT_EQ(list.slots[352], "*");
  for (int i = 0; i < 350; ++i) EXPECT_TRUE(callListContains(list, numbered("K", i))) << i;
  EXPECT_TRUE(callListContains(list, "W1AW"));
  EXPECT_TRUE(callListContains(list, "CALL"));
  EXPECT_FALSE(callListContains(list, "K350"));
  EXPECT_FALSE(callListContains(list, "*"));
}

// A logged call that happens to be "*" does not hide the calls after it.
TEST(CallList, LoggedStarDoesNotEndTheList) {
  SimStation s;
  s.folder.write("log.dat", logBytes({contact("*"), contact("W1AW")}));
  s.startUp();
  EXPECT_TRUE(callListContains(s.station.callList, "W1AW"));
}

}  // namespace
}  // namespace tavrin
