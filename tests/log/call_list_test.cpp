// The call list that start-up builds from log.dat, and its growth during a run.

#include <gtest/gtest.h>

#include <cstdio>
#include <unordered_map>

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

// Lifetime logs, whose index is filled while the log is still read: the
// list holds the calls the stream reader finds, and the index is the one the
// whole list gets at once, whether the log's start is shaped like the rest
// or not, and with odd records on the way.
struct LifetimeLogCase {
  const char* what;
  std::string logContent;
};

// `count` records after the header, one in `oddEvery` written oddly (lines
// ended by LF alone, a quoted call, blanks around it), `notes` on each.
std::string lifetimeRecords(long first, long count, const std::string& notes, long oddEvery = 0) {
  std::string text;
  for (long i = first; i < first + count; ++i) {
    std::string call = numbered("K", i % 30011, "AB");
    if (oddEvery > 0 && i % oddEvery == 0) {
      switch (i / oddEvery % 3) {
        case 0: text += call + "\nJOHN\nDAYTON\nOH\n03-04-26\n14:05\n579\n" + notes + "\n"; continue;
        case 1: call = "\"" + call + " Q\""; break;
        case 2: call = "  " + call + "  "; break;
      }
    }
    text += recordBytes({{call, "JOHN", "DAYTON", "OH", "03-04-26", "14:05", "579", notes}});
  }
  return text;
}

// `count` records of a short call and seven empty lines.
std::string shortRecords(long count) {
  std::string text;
  for (long i = 0; i < count; ++i) text += numbered("W", i % 977) + "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
  return text;
}

std::string header() { return recordBytes({headerRecord()}); }

class CallListOfLifetimeLog : public ::testing::TestWithParam<LifetimeLogCase> {};

std::vector<std::string> callsByStreamReader(const std::string& path) {
  std::vector<std::string> calls;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  while (hasDataLeft(file)) calls.push_back(readLogRecord(file).call);
  std::fclose(file);
  return calls;
}

void expectWholeIndex(const CallList& list) {
  size_t size = 64;
  while (size < list.slots.size() * 2) size *= 2;
  ASSERT_EQ(list.index.size(), size);
  std::unordered_map<std::string, uint32_t> firstSlot;
  for (int slot = 1; slot <= list.callCount; ++slot) firstSlot.emplace(list.slots[slot - 1], slot);
  size_t entries = 0;
  for (uint64_t entry : list.index) {
    if (entry == 0) continue;
    ++entries;
    uint32_t slot = static_cast<uint32_t>(entry);
    ASSERT_GE(slot, 1u);
    ASSERT_LE(slot, static_cast<uint32_t>(list.callCount));
    EXPECT_EQ(firstSlot[list.slots[slot - 1]], slot) << list.slots[slot - 1];
  }
  EXPECT_EQ(entries, firstSlot.size());
  for (const auto& [call, slot] : firstSlot) EXPECT_TRUE(callListContains(list, call)) << call;
  EXPECT_FALSE(callListContains(list, "NOT9LOGGED"));
  EXPECT_FALSE(callListContains(list, "*"));
}

TEST_P(CallListOfLifetimeLog, HoldsTheStreamReadersCallsAndTheirWholeIndex) {
  SimStation s;
  s.folder.write("log.dat", GetParam().logContent);
  s.startUp();
  std::vector<std::string> expected = callsByStreamReader(s.station.file("log.dat").string());
  const CallList& list = s.station.callList;
  ASSERT_EQ(list.callCount, static_cast<int>(expected.size()));
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), list.slots.begin()));
  EXPECT_EQ(list.slots.size(), expected.size() + 101);
  expectWholeIndex(list);

  // Changed behind the program's back and read again: half of it.
  std::string content = GetParam().logContent;
  s.folder.write("log.dat", content.substr(0, content.size() / 2));
  buildCallList(s.station);
  expected = callsByStreamReader(s.station.file("log.dat").string());
  ASSERT_EQ(list.callCount, static_cast<int>(expected.size()));
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), list.slots.begin()));
  expectWholeIndex(list);
}

INSTANTIATE_TEST_SUITE_P(
    Logs, CallListOfLifetimeLog,
    ::testing::Values(
        LifetimeLogCase{"EvenWithOddRecordsAndALastLineWithoutItsEnd",
                        header() + lifetimeRecords(1, 100000, "?", 997) + "K9CUT\r\nBOB\r\nDAYTON"},
        // The start's records longer than the rest's: more calls than its length per call tells.
        LifetimeLogCase{"LongerRecordsAtTheStart",
                        header() + lifetimeRecords(1, 4096, "NICE QSO, 100 W TO A DIPOLE, 73 ES GL") + lifetimeRecords(4097, 146000, "?")},
        // Records so short that the list outgrows the room made for it.
        LifetimeLogCase{"ShortRecordsOutgrowTheList",
                        header() + lifetimeRecords(1, 4096, "?") + shortRecords(200000)},
        LifetimeLogCase{"LineFeedsOnly", header() + lifetimeRecords(1, 80000, "?", 1)}),
    [](const ::testing::TestParamInfo<LifetimeLogCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace tavrin
