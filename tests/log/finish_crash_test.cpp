// Finishing entries stopped at every call that changes a file: a crash, a
// kill or a closed terminal at any moment leaves every contact exactly once
// in log.dat or temp.dat once the program has started again, an entry found
// in the log carries the operator's edits, and each carries its fields
// beyond the eight (log.more beside the log, temp.more beside temp.dat).

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "app/screen_flow.h"
#include "log/capture.h"
#include "log/companion_file.h"
#include "log/entry_move.h"
#include "log_fixture.h"
#include "support/faulty_file_calls.h"

namespace tavrin {
namespace {

using namespace tavrin::testing;

const LogRecord kLogged = contact("N3XYZ");
const std::vector<LogRecord> kPending = {
    {"K1AAA", "?", "?", "?", "12-24-26", "10:15", "?", "?"},
    {"K2BBB", "?", "?", "?", "12-24-26", "10:20", "?", "?"},
    {"K3CCC", "?", "?", "?", "12-24-26", "10:25", "?", "?"},
};

// What the radio gave at capture: one entry has nothing beyond the eight
// fields (captured before they were kept).
const std::vector<ContactFields> kPendingFields = {
    {{"BAND", "20M"}, {"FREQ", "14.025"}, {"MODE", "CW"}, {"STATION_CALLSIGN", "W1AW"}},
    {},
    {{"BAND", "40M"}, {"MODE", "CW"}, {"STATION_CALLSIGN", "W1AW"}},
};
const ContactFields kLoggedFields = {{"BAND", "80M"}, {"MODE", "SSB"}, {"RST_RCVD", "57"}};

std::string pendingCompanionBytes() { return pendingCompanionText(kPending, kPendingFields, 0); }
std::string logCompanionBytes() {
  return companionHeaderText("log.dat") + companionRecordText(2, kLogged, kLoggedFields);
}

// The entries as the operator accepts them: a name, a city, and one untouched.
std::vector<LogRecord> editedEntries() {
  std::vector<LogRecord> edited = kPending;
  edited[0].name = "ANN";
  edited[1].city = "BOSTON";
  return edited;
}

void typeTheEdits(SimStation& s) {
  for (const char* keys : {"4", "ann\r", "0", "5", "boston\r", "0", "0"}) s.console().typeAfter(millis(200), keys);
}

// A station whose files are prepared, started up, with these file calls.
struct FinishRun {
  explicit FinishRun(FileCalls& files) {
    s.folder.write("log.dat", logBytes({kLogged}));
    s.folder.write("temp.dat", recordBytes(kPending));
    s.folder.write("temp.more", pendingCompanionBytes());
    s.folder.write("log.more", logCompanionBytes());
    s.startUp();
    s.station.fileCalls = &files;
    typeTheEdits(s);
  }
  // True when the run stopped at the crash point.
  bool run() {
    try {
      tavrin::runScreens(s.station, Screen::FINISH_ENTRIES);
    } catch (const SimulationEnded&) {
    } catch (const FaultyFileCalls::Crash&) {
      return true;
    }
    return false;
  }
  SimStation s;
};

// The program started again in the same folder, on a sound disk.
void startAgainIn(const TempFolder& folder) {
  SimStation again;
  again.station.folder = folder.path();
  again.startUp();
}

void expectFieldsWithEachContact(const TempFolder& folder, const std::string& what);

// Every contact once, in one file or the other; a logged one with its edits.
void expectEachContactOnce(const TempFolder& folder, const std::string& what) {
  std::vector<LogRecord> log = readAllRecords(folder.path() / "log.dat");
  std::vector<LogRecord> pending = readAllRecords(folder.path() / "temp.dat");
  ASSERT_GE(log.size(), 2u) << what;
  EXPECT_EQ(log[0], headerRecord()) << what;
  EXPECT_EQ(log[1], kLogged) << what;
  std::vector<LogRecord> edited = editedEntries();
  for (size_t i = 0; i < kPending.size(); ++i) {
    int inLog = 0, inPending = 0;
    for (const LogRecord& r : log) {
      if (r.call != kPending[i].call) continue;
      ++inLog;
      EXPECT_EQ(r, edited[i]) << what << ": the edits of " << r.call;
    }
    for (const LogRecord& r : pending) {
      if (r.call != kPending[i].call) continue;
      ++inPending;
      EXPECT_EQ(r, kPending[i]) << what;
    }
    EXPECT_EQ(inLog + inPending, 1) << what << ": " << kPending[i].call << " in log.dat " << inLog
                                    << " times, in temp.dat " << inPending << " times";
  }
  // Nothing else in either file: no fragment, no record out of step.
  EXPECT_EQ(log.size() + pending.size(), 2 + kPending.size()) << what;
  EXPECT_FALSE(folder.exists("temp.dat.moving")) << what;
  // No temporary of a replacement the crash stopped short of its rename.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    EXPECT_NE(entry.path().extension(), ".new") << what << ": " << entry.path().filename() << " left";
  if (pending.empty()) {
    EXPECT_FALSE(folder.exists("temp.more")) << what;
  }
  expectFieldsWithEachContact(folder, what);
}

// Each contact with its own fields beyond the eight, wherever it is, and no
// stray record in log.more.
void expectFieldsWithEachContact(const TempFolder& folder, const std::string& what) {
  std::vector<LogRecord> log = readAllRecords(folder.path() / "log.dat");
  std::vector<LogRecord> pending = readAllRecords(folder.path() / "temp.dat");
  auto fieldsOf = [&](const std::string& call) {
    if (call == kLogged.call) return kLoggedFields;
    for (size_t i = 0; i < kPending.size(); ++i)
      if (kPending[i].call == call) return kPendingFields[i];
    return ContactFields{};
  };
  CompanionIndex index(readCompanion(folder.path() / "log.more"));
  for (size_t place = 1; place <= log.size(); ++place) {
    const ContactFields* found = index.fieldsFor(place, log[place - 1]);
    EXPECT_EQ(found ? *found : ContactFields{}, fieldsOf(log[place - 1].call)) << what << ": " << log[place - 1].call;
  }
  EXPECT_EQ(index.unmatched(), 0u) << what;
  std::vector<ContactFields> pendingHas = pendingFields(pending, readCompanion(folder.path() / "temp.more"));
  for (size_t i = 0; i < pending.size(); ++i) EXPECT_EQ(pendingHas[i], fieldsOf(pending[i].call)) << what;
}

TEST(FinishEntriesCrash, StoppedAtEveryChangingCallLeavesEachContactOnce) {
  int calls = 0;
  {
    FaultyFileCalls files;
    FinishRun whole(files);
    ASSERT_FALSE(whole.run());
    calls = files.changingCalls();
    ASSERT_FALSE(whole.s.folder.exists("temp.dat"));
    EXPECT_EQ(readAllRecords(whole.s.folder.path() / "log.dat").size(), 2 + kPending.size());
    expectEachContactOnce(whole.s.folder, "a finish without faults");
  }
  ASSERT_GT(calls, 15);  // at least a write, a flush and a rename or removal for each entry
  std::map<std::string, int> stopsOfEachKind;
  int leftBehind = 0;  // temporaries the crashes left, for the start-up to remove
  for (int stop = 1; stop <= calls; ++stop) {
    FaultyFileCalls files;
    files.crashAt(stop);
    FinishRun crashed(files);
    ASSERT_TRUE(crashed.run()) << "stop " << stop;
    std::string what = "stopped at call " + std::to_string(stop) + " (" + files.trail().back() + ")";
    ++stopsOfEachKind[files.trail().back()];
    for (const auto& entry : std::filesystem::directory_iterator(crashed.s.folder.path()))
      leftBehind += entry.path().extension() == ".new";
    startAgainIn(crashed.s.folder);
    expectEachContactOnce(crashed.s.folder, what);
  }
  for (const char* kind : {"write", "sync", "rename", "unlink"}) EXPECT_GT(stopsOfEachKind[kind], 0) << kind;
  EXPECT_GT(leftBehind, 0) << "no crash left a temporary: the clean-up was not tried";
}

TEST(FinishEntriesCrash, FailureAtEveryChangingCallLosesNothing) {
  int calls = 0;
  {
    FaultyFileCalls files;
    FinishRun whole(files);
    whole.run();
    calls = files.changingCalls();
  }
  for (int failing = 1; failing <= calls; ++failing) {
    FaultyFileCalls files;
    files.failCall(FaultyFileCalls::Call::ANY, failing, EIO);
    FinishRun failed(files);
    failed.run();
    std::string what = "call " + std::to_string(failing) + " failed";
    startAgainIn(failed.s.folder);
    // The entry whose move failed stays pending with the operator's edits.
    std::vector<LogRecord> log = readAllRecords(failed.s.folder.path() / "log.dat");
    std::vector<LogRecord> pending = readAllRecords(failed.s.folder.path() / "temp.dat");
    EXPECT_EQ(log.size() + pending.size(), 2 + kPending.size()) << what;
    for (const LogRecord& entry : kPending) {
      int found = 0;
      for (const std::vector<LogRecord>* file : {&log, &pending})
        for (const LogRecord& r : *file) found += r.call == entry.call;
      EXPECT_EQ(found, 1) << what << ": " << entry.call;
    }
    expectFieldsWithEachContact(failed.s.folder, what);
  }
}

// A disk with no free page: neither the log nor temp.dat can take the
// entry the operator has just edited.  The edits are kept in memory, told,
// and taken up by the next finish on a sound disk; nothing is dropped.
TEST(FinishEntriesFullDisk, EditsNoFileCanTakeAreKeptForTheNextFinish) {
  SimStation s;
  s.folder.write("log.dat", logBytes({kLogged}));
  s.folder.write("temp.dat", recordBytes(kPending));
  s.startUp();
  FaultyFileCalls full;
  full.failWritesAfter(0, ENOSPC);
  s.station.fileCalls = &full;
  const std::string logBefore = s.folder.read("log.dat"), pendingBefore = s.folder.read("temp.dat");
  for (const char* keys : {"4", "ann\r", "7", "559\r", "0"}) s.console().typeAfter(millis(200), keys);
  try {
    tavrin::runScreens(s.station, Screen::FINISH_ENTRIES);
  } catch (const SimulationEnded&) {
  }
  std::string screen;
  for (int r = 1; r <= 25; ++r) screen += row(s.screen(), r) + "\n";
  EXPECT_NE(screen.find("temp.dat could not be written - the edits are kept for the next finish"), std::string::npos)
      << screen;
  EXPECT_EQ(s.folder.read("log.dat"), logBefore);
  EXPECT_EQ(s.folder.read("temp.dat"), pendingBefore);
  LogRecord edited = kPending[0];
  edited.name = "ANN";
  edited.report = "559";
  EXPECT_EQ(unwrittenEdits(s.station), std::vector<LogRecord>{edited});

  // Room again: the next finish starts from the edits and logs them.
  FaultyFileCalls sound;
  s.station.fileCalls = &sound;
  for (const char* keys : {" ", "0", "0", "0"}) s.console().typeAfter(millis(200), keys);
  try {
    tavrin::runScreens(s.station, Screen::FINISH_ENTRIES);
  } catch (const SimulationEnded&) {
  }
  EXPECT_EQ(readAllRecords(s.folder.path() / "log.dat"),
            (std::vector<LogRecord>{headerRecord(), kLogged, edited, kPending[1], kPending[2]}));
  EXPECT_FALSE(s.folder.exists("temp.dat"));
  EXPECT_TRUE(s.station.unwrittenEdits.empty());
}

// A note left by a crash just before the log was touched, then the log as
// the crash might have left it: the note is completed by what the log holds.
TEST(InterruptedMove, IsCompletedByWhatTheLogHolds) {
  const LogRecord accepted = {"K1AAA", "ANN", "?", "?", "12-24-26", "10:15", "?", "?"};
  const std::string entry = recordText(accepted);
  const std::string logBefore = logBytes({kLogged});
  struct Case {
    const char* name;
    std::string logAfterCrash;
    std::string logAfterwards;
    bool entryLeftPending;
  };
  const Case cases[] = {
      {"log untouched", logBefore, logBefore, true},
      {"half the entry", logBefore + entry.substr(0, 20), logBefore, true},
      {"all but its last byte", logBefore + entry.substr(0, entry.size() - 1), logBefore, true},
      {"the whole entry", logBefore + entry, logBefore + entry, false},
      {"the entry and more after it", logBefore + entry + "W9ZZZ\r\n", logBefore + entry + "W9ZZZ\r\n", false},
      {"something else", logBefore + "W9ZZZ\r\n", logBefore + "W9ZZZ\r\n", true},
  };
  for (const Case& c : cases) {
    SimStation s;
    s.folder.write("log.dat", logBefore);
    s.folder.write("temp.dat", recordBytes(kPending));
    FaultyFileCalls files;
    files.crashAt(6);  // the note is in place; the log is about to be opened
    s.station.fileCalls = &files;
    ASSERT_THROW(moveEntryToLog(s.station, accepted, kPending, 1), FaultyFileCalls::Crash) << c.name;
    ASSERT_TRUE(s.folder.exists("temp.dat.moving")) << c.name;
    ASSERT_EQ(s.folder.read("log.dat"), logBefore) << c.name;
    s.folder.write("log.dat", c.logAfterCrash);

    s.station.fileCalls = &realFileCalls();
    EXPECT_TRUE(completeInterruptedMove(s.station)) << c.name << ": " << s.station.pendingReport;
    EXPECT_EQ(s.folder.read("log.dat"), c.logAfterwards) << c.name;
    std::vector<LogRecord> stillPending(kPending.begin() + (c.entryLeftPending ? 0 : 1), kPending.end());
    EXPECT_EQ(readAllRecords(s.folder.path() / "temp.dat"), stillPending) << c.name;
    EXPECT_FALSE(s.folder.exists("temp.dat.moving")) << c.name;
  }
}

TEST(InterruptedMove, UnreadableNoteLeavesEverythingAndIsTold) {
  SimStation s;
  s.folder.write("log.dat", logBytes({kLogged}));
  s.folder.write("temp.dat", recordBytes(kPending));
  s.folder.write("temp.dat.moving", "not a note");
  EXPECT_FALSE(completeInterruptedMove(s.station));
  EXPECT_NE(s.station.pendingReport.find("temp.dat.moving could not be read"), std::string::npos);
  EXPECT_EQ(s.folder.read("temp.dat"), recordBytes(kPending));
  // A capture meanwhile must not change temp.dat behind the note's back.
  s.station.workingCall = "W1AW ";
  captureContact(s.station);
  EXPECT_EQ(s.folder.read("temp.dat"), recordBytes(kPending));
  EXPECT_NE(s.station.pendingReport.find("Contact W1AW not logged"), std::string::npos);
}

}  // namespace
}  // namespace tavrin
