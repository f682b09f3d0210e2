// Capturing contacts into temp.dat and finishing them into log.dat.

#include <gtest/gtest.h>

#include <unistd.h>

#include "core/radio_source.h"
#include "core/row_note.h"
#include "core/station.h"
#include "log/call_list.h"
#include "log/capture.h"
#include "log/dupe_check.h"
#include "log_fixture.h"
#include "support/faulty_file_calls.h"

namespace tavrin {
namespace {

using namespace tavrin::testing;

// Drives captureContact and the Finish Entries screens on a simulated station and compares the
// files, the call list and the screen afterwards. A capture turns the station's working call, date
// and time into a record at the end of temp.dat; finishing shows pending records as forms, applies
// the typed edits and moves the records into log.dat. The tests set station fields and queue keys
// first, then run, then read the results back. Failure cases swap the station's file calls for
// faulty ones or put a directory where a file is expected, and check that entries already pending
// survive.
const LogRecord kFirst{"W1AW", "?", "?", "?", "03-04-26", "14:05", "?", "?"};
// Differs from kFirst in call and time, so a comparison of two records also catches a swapped
// order.
const LogRecord kSecond{"K2ABC", "?", "?", "?", "03-04-26", "14:30", "?", "?"};

// The working call carries a trailing blank that must not reach the file. Fields the operator has
// not given yet are written as "?", so a record has its eight lines from the start. A second
// capture of the same call is appended again, not merged, which is why the note ends at 2 pending.
TEST(CaptureContact, AppendsThePendingRecord) {
  SimStation s;
  s.station.radio.update(readingOfNamed({"20M", 0}));  // a band known: the note counts the entries
  s.station.workingCall = "W1AW ";
  s.station.qsoDate = "03-04-26";
  s.station.qsoTime = "14:05";
  captureContact(s.station);
  EXPECT_EQ(s.folder.read("temp.dat"), "W1AW\r\n?\r\n?\r\n?\r\n03-04-26\r\n14:05\r\n?\r\n?\r\n");
  captureContact(s.station);
  EXPECT_EQ(s.folder.read("temp.dat"), recordBytes({kFirst, kFirst}));
  // Nothing but row 20's note changes on the screen.
  for (int row = 1; row <= kRows; ++row) {
    if (row != kNoteRow) {
      EXPECT_EQ(s.screen().rowText(row), std::string(kColumns, ' ')) << "row " << row;
    }
  }
  EXPECT_EQ(s.screen().rowText(kNoteRow).substr(0, 23), "LOGGED W1AW (2 pending)");
}

// Strips the blanks that pad a screen row. On a row of blanks find_last_not_of gives npos, and
// npos + 1 wraps to 0, so the erase empties the string instead of failing.
std::string rowText(const SimStation& s, int row) {
  std::string text = s.screen().rowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

struct CaptureNoteCase {
  const char* name;
  const char* workingCall;
  std::string pendingBefore;  // temp.dat's bytes before the capture ("" for none)
  const char* note;           // row 20 just after the key
  // The default lets most rows of the table leave the band out; the NoBand case passes ""
  // explicitly to get the other wording of the note.
  const char* band = "20M";   // the band the station is on ("" for none known)
};

class CaptureNoteTest : public ::testing::TestWithParam<CaptureNoteCase> {};

// Row 20 tells what the key did, for a few seconds, and then shows again
// what it showed before (here the last line received).
TEST_P(CaptureNoteTest, RowTwentyTellsForAFewSecondsThenShowsWhatItHad) {
  const CaptureNoteCase& c = GetParam();
  SimStation s;
  s.station.workingCall = c.workingCall;
  s.station.qsoDate = "03-04-26";
  s.station.qsoTime = "14:05";
  // With an empty band the radio gets no reading at all, which is the state the "no band" note is
  // about.
  if (*c.band) s.station.radio.update(readingOfNamed({c.band, 0}));
  if (!c.pendingBefore.empty()) s.folder.write("temp.dat", c.pendingBefore);
  // Gives row 20 something to restore. Without it a note that was merely blanked out would look
  // the same as one that put the old text back.
  s.station.console.writeTextAt(20, 1, "K2XYZ NAME BOB");
  captureContact(s.station);
  EXPECT_EQ(rowText(s, 20), c.note);
  // Checks the limit from both sides: one microsecond before kNoteMicros the note must still
  // stand, and at exactly kNoteMicros it must go. The clock is simulated, so the test moves it and
  // calls expireRowNote itself.
  s.sim.clock.advance(kNoteMicros - 1);
  expireRowNote(s.station);
  EXPECT_EQ(rowText(s, 20), c.note) << "still shown just before its time is up";
  s.sim.clock.advance(1);
  expireRowNote(s.station);
  EXPECT_EQ(rowText(s, 20), "K2XYZ NAME BOB");
}

// The count in the note includes the entry just made: two records already in temp.dat plus this
// one give "3 pending".
INSTANTIATE_TEST_SUITE_P(
    CaptureContact, CaptureNoteTest,
    ::testing::Values(CaptureNoteCase{"FirstEntry", "W1AW ", "", "LOGGED W1AW (1 pending)"},
                      CaptureNoteCase{"ThirdEntry", "K2XYZ ", recordBytes({kFirst, kSecond}),
                                      "LOGGED K2XYZ (3 pending)"},
                      // No band known: told while it can still be set.
                      CaptureNoteCase{"NoBand", "K2XYZ ", "", "LOGGED K2XYZ - no band (F11 sets it)", ""},
                      CaptureNoteCase{"NoCallYet", "", "", "No working call to log"},
                      CaptureNoteCase{"QrzOnly", "QRZ ", "", "No working call to log"}),
    [](const ::testing::TestParamInfo<CaptureNoteCase>& info) { return std::string(info.param.name); });

// A working call of "QRZ " counts as no call, just like an empty one. The file must not even be
// created, because an existing temp.dat, though empty, takes Finish Entries down a different path
// from a missing one.
TEST(CaptureContact, NoWorkingCallWritesNothing) {
  for (const char* call : {"", "QRZ "}) {
    SimStation s;
    s.station.workingCall = call;
    captureContact(s.station);
    EXPECT_FALSE(s.folder.exists("temp.dat")) << "working call '" << call << "'";
  }
}

// A comma inside a value must not split it. The name is checked too: had the text after the comma
// spilled into the next field, the name would be "P" and not "?".
TEST(CaptureContact, CallWithACommaReadsBackWhole) {
  SimStation s;
  s.station.workingCall = "W1AW,P ";
  captureContact(s.station);
  std::vector<LogRecord> pending = readAllRecords(s.folder.path() / "temp.dat");
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].call, "W1AW,P");
  EXPECT_EQ(pending[0].name, "?");
}

// A directory under the name temp.dat cannot be opened for writing, so the capture fails with the
// ordinary file calls. The report has to name the call, so that the operator knows which contact
// is missing.
TEST(CaptureContact, FailureToWriteIsReported) {
  SimStation s;
  std::filesystem::create_directory(s.folder.path() / "temp.dat");
  s.station.workingCall = "W1AW ";
  captureContact(s.station);
  EXPECT_NE(s.station.pendingReport.find("W1AW"), std::string::npos);
}

TEST(CaptureContact, PendingFileWithoutItsLastLineEndGetsOneFirst) {
  SimStation s;
  std::string handEdited = recordBytes({kSecond});
  // Cuts the final CR LF, so the file ends in a bare "?". Appending straight after it would make
  // one line "?W1AW" out of two, and the lines that follow would each land one field too early.
  handEdited.resize(handEdited.size() - 2);
  s.folder.write("temp.dat", handEdited);
  s.station.workingCall = "W1AW ";
  s.station.qsoDate = "03-04-26";
  s.station.qsoTime = "14:05";
  captureContact(s.station);
  EXPECT_EQ(readAllRecords(s.folder.path() / "temp.dat"), (std::vector<LogRecord>{kSecond, kFirst}));
}

TEST(CaptureContact, FullDiskPartWayLeavesThePendingFileAsItWasAndIsReported) {
  // Different amounts of room stop the writing at different points. Whatever was written before
  // the failure, temp.dat must come out byte for byte as it was, since part of a record left at
  // its end would shift the fields of the next one captured.
  for (int64_t room : {0, 1, 7, 20}) {
    SimStation s;
    s.folder.write("temp.dat", recordBytes({kSecond}));
    FaultyFileCalls files;
    files.failWritesAfter(room);
    // The station holds a pointer to the file calls, so the faulty object has to outlive the
    // capture that goes through it.
    s.station.fileCalls = &files;
    s.station.workingCall = "W1AW ";
    captureContact(s.station);
    EXPECT_EQ(s.folder.read("temp.dat"), recordBytes({kSecond})) << room;
    EXPECT_NE(s.station.pendingReport.find("No space left on device"), std::string::npos) << s.station.pendingReport;
  }
}

// temp.dat takes the contact but temp.more cannot (a full disk with room
// left only in temp.dat's last page, a read-only folder with a writable
// temp.dat): logged, and told that the band and frequency were not.
TEST(CaptureContact, BandAndFrequencyThatCouldNotBeWrittenAreTold) {
  struct Case {
    FaultyFileCalls::Call call;
    int error;
    const char* told;
  };
  // The two ways temp.more can fail: the write finds no room, or the file cannot be opened at all.
  // The text in brackets is the system's own message for the error code.
  const Case cases[] = {
      {FaultyFileCalls::Call::WRITE, ENOSPC, "LOGGED W1AW without its band and frequency (temp.more: No space left on device)"},
      {FaultyFileCalls::Call::OPEN_FOR_WRITING, EROFS, "LOGGED W1AW without its band and frequency (temp.more: Read-only file system)"},
  };
  for (const Case& c : cases) {
    SimStation s;
    s.folder.write("temp.dat", recordBytes({kSecond}));
    FaultyFileCalls files;
    files.failCall(c.call, 1, c.error);  // the first: temp.more's, before temp.dat's
    s.station.fileCalls = &files;
    s.station.workingCall = "W1AW ";
    s.station.qsoDate = "03-04-26";
    s.station.qsoTime = "14:05";
    captureContact(s.station);
    EXPECT_EQ(s.folder.read("temp.dat"), recordBytes({kSecond, kFirst})) << c.told;
    std::string shown = s.screen().rowText(kNoteRow);
    // Compares the start of the row only, because rowText returns the row padded with blanks to
    // its full width.
    EXPECT_EQ(shown.substr(0, std::string(c.told).size()), c.told) << shown;
  }
}

// A temp.dat beyond what Finish Entries reads (256 MiB) is not captured
// into: the finish would refuse the file, and the contact with it, for good.
TEST(CaptureContact, PendingFileBeyondWhatTheFinishReadsIsRefusedAndTold) {
  SimStation s;
  std::filesystem::path pending = s.folder.path() / "temp.dat";
  s.folder.write("temp.dat", recordBytes({kSecond}));
  std::filesystem::resize_file(pending, (int64_t{256} << 20) + 1);  // sparse: no disk taken
  s.station.workingCall = "W1AW ";
  captureContact(s.station);
  EXPECT_EQ(std::filesystem::file_size(pending), (uintmax_t{256} << 20) + 1);
  // temp.more is written before temp.dat, so its absence shows that the size is checked before the
  // first write. Otherwise a refused contact would leave a record of its fields behind.
  EXPECT_FALSE(s.folder.exists("temp.more"));
  EXPECT_EQ(s.station.pendingReport,
            "Contact W1AW not logged: temp.dat is beyond 256 MiB, more than Finish Entries reads: finish or move it first");
}

// The log starts with its header record and one contact. Tests on this station therefore count
// from a call list of 2, and the first finished entry becomes the third record, log[2].
class FinishEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    s.folder.write("log.dat", logBytes({contact("N3XYZ")}));
    s.startUp();
  }
  // Keys are queued before runScreens is called. The run ends when a screen waits for a key and
  // none is left, so the last key typed decides which screen the test sees.
  void type(const std::string& text) { s.console().typeAfter(millis(200), text); }
  SimStation s;
};

// Item n of the form stands on row 8 + n: the date on 9, the call on 11, the name on 12. While the
// name is being asked for, the city's row below it is still empty.
TEST_F(FinishEntries, ClearedItemIsAskedForOnItsLine) {
  s.folder.write("temp.dat", recordBytes({kFirst}));
  type("4");
  s.runScreens(Screen::FINISH_ENTRIES);  // ends while the form waits for the name
  EXPECT_EQ(row(s.screen(), 7), "                                  <LOG ENTRY>");
  EXPECT_EQ(row(s.screen(), 9), "<1>    DATE: 03-04-26");
  EXPECT_EQ(row(s.screen(), 11), "<3>    CALL: W1AW");
  EXPECT_EQ(s.screen().rowText(12).substr(0, 15), "<4>    NAME: ? ");
  EXPECT_EQ(s.screen().cursorRow(), 12);
  EXPECT_EQ(row(s.screen(), 13), "");
}

TEST_F(FinishEntries, FormShowsEveryItemAndThePrompt) {
  s.folder.write("temp.dat", recordBytes({kFirst}));
  s.runScreens(Screen::FINISH_ENTRIES);
  expectGoldenScreen(s.screen(), "log_entry_form");
}

// The keys in order: item 4 takes the name, 9 is ignored, item 6 takes the state, the first 0
// accepts the first form and the second 0 the next one. Typed text is stored in capitals. The log
// grows by two records of eight lines, 16 in all, and the call list goes from 2 to 4.
TEST_F(FinishEntries, TwoPendingRecordsReachTheLogAndTheCallList) {
  s.folder.write("temp.dat", recordBytes({kFirst, kSecond}));
  std::string logBefore = s.folder.read("log.dat");
  type("4");
  type("hiram\r");
  type("9");  // not an item: the form is drawn again unchanged
  type("6");
  type("ct\r");
  type("0");
  type("0");
  s.runScreens(Screen::FINISH_ENTRIES);  // ends at the log menu
  EXPECT_EQ(row(s.screen(), 7), "                              LOG SEARCH OPTIONS:");

  std::string log = s.folder.read("log.dat");
  EXPECT_EQ(lineCount(log), lineCount(logBefore) + 16);
  LogRecord first = kFirst;
  first.name = "HIRAM";
  first.state = "CT";
  // Compares whole files, so the older part of the log must be untouched, the entries must keep
  // their pending order and the edits must land in the first one alone.
  EXPECT_EQ(log, logBefore + recordBytes({first, kSecond}));
  EXPECT_FALSE(s.folder.exists("temp.dat"));
  EXPECT_EQ(s.station.callList.callCount, 4);

  for (const char* call : {"W1AW", "K2ABC"}) {
    SimStation fresh;  // the check in the same run, on a clean screen
    // The full clear keeps row 1 from still showing a call from an earlier check, which the search
    // below would take for the new one.
    s.console().clearScreen(ClearScope::FULL);
    // The console's beep count runs on through the whole test, so the check is for one more than
    // before, not for a fixed number.
    int beeps = s.console().beeps();
    s.station.dupeCheckCall = call;
    s.station.dupeCheckPending = true;
    checkDuplicate(s.station);
    EXPECT_EQ(s.console().beeps(), beeps + 1) << call;
    EXPECT_NE(row(s.screen(), 1).find(call), std::string::npos) << call;
  }
}

// A date or time the log could not export is refused with its form shown
// and asked again; one that can mean only one date or time is written in
// the log's form.
TEST_F(FinishEntries, TypedDateAndTimeAreTakenInTheLogsFormOnly) {
  struct Case {
    const char* item;
    std::vector<std::string> typed;  // each answer, Enter after it
    std::string date, time;          // as logged
    const char* refusal;             // shown after the first answer; "" for none
  };
  // A date with the year first is turned round to month, day, year: 2027-01-03 becomes 01-03-27. A
  // day that does not exist (02-30-27) or an hour past 23 (25:00) is refused like a malformed
  // answer, and the question comes back until an answer fits, here the third.
  const Case cases[] = {
      {"1", {"2027-01-03"}, "01-03-27", "14:05", ""},
      {"1", {"20270103"}, "01-03-27", "14:05", ""},
      {"1", {"01-03-27"}, "01-03-27", "14:05", ""},
      {"1", {"3-4-2026 x", "02-30-27", "04-03-26"}, "04-03-26", "14:05", kDateRefusal},
      {"2", {"1707"}, "03-04-26", "17:07", ""},
      {"2", {"17.07", "25:00", "23:59"}, "03-04-26", "23:59", kTimeRefusal},
  };
  for (const Case& c : cases) {
    // Each case needs its own station, because a run goes on to the log menu. This one has no
    // log.dat, so start-up creates it with the header alone and the finished entry is log[1], not
    // log[2] as on the fixture's station.
    SimStation station;
    station.folder.write("temp.dat", recordBytes({kFirst}));
    station.startUp();
    // The time of the last key queued, shared by the calls of typeAt. Each key comes 10 ms after
    // the one before, so several answers queued in a row arrive in order.
    int64_t at = station.now() + seconds(1);
    auto typeAt = [&](const std::string& text) {
      for (char ch : text) station.console().keyAt(at += millis(10), std::string(1, ch));
    };
    typeAt(c.item);
    // A case that expects no refusal counts as satisfied from the start, which also skips the
    // search of the screen.
    bool refusedShown = std::string(c.refusal).empty();
    for (const std::string& answer : c.typed) typeAt(answer + "\r");
    typeAt("0");
    // The refusal is gone again by the time the run ends at the menu, so each screen is searched
    // as it is presented. The callback has to be set before runScreens.
    station.sim.console.onPresent([&] {
      for (int row = 1; row <= kRows && !refusedShown; ++row)
        refusedShown = station.screen().rowText(row).find(c.refusal) != std::string::npos;
    });
    station.runScreens(Screen::FINISH_ENTRIES);
    std::vector<LogRecord> log = readAllRecords(station.folder.path() / "log.dat");
    ASSERT_EQ(log.size(), 2u) << c.typed[0];
    EXPECT_EQ(log[1].date, c.date) << c.typed[0];
    EXPECT_EQ(log[1].time, c.time) << c.typed[0];
    EXPECT_TRUE(refusedShown) << c.typed[0];
  }
}

// The quotes around the answer are dropped and the comma inside is kept. The state must still be
// "?": an answer split at the comma would have put OH there.
TEST_F(FinishEntries, QuotedEntryWithACommaReadsBackWhole) {
  s.folder.write("temp.dat", recordBytes({kFirst}));
  type("5");
  type("\"dayton, oh\"\r");
  type("0");
  s.runScreens(Screen::FINISH_ENTRIES);
  std::vector<LogRecord> log = readAllRecords(s.folder.path() / "log.dat");
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2].city, "DAYTON, OH");
  EXPECT_EQ(log[2].state, "?");
}

TEST_F(FinishEntries, NoPendingFileShowsTheMessageThenTheLogMenu) {
  std::string logBefore = s.folder.read("log.dat");
  s.runScreens(Screen::FINISH_ENTRIES);
  EXPECT_EQ(row(s.screen(), 7), "                        There are no records to update!");
  EXPECT_EQ(row(s.screen(), 10), "                          Hit any key to continue...");

  // The first run ended at the message for want of a key, so a second station shows that a key
  // leads on to the log menu, with log and call list unchanged.
  SimStation again;
  again.folder.write("log.dat", logBefore);
  again.startUp();
  again.console().typeAfter(millis(200), "x");
  again.runScreens(Screen::FINISH_ENTRIES);
  EXPECT_EQ(row(again.screen(), 7), "                              LOG SEARCH OPTIONS:");
  EXPECT_EQ(again.folder.read("log.dat"), logBefore);
  EXPECT_EQ(again.station.callList.callCount, 2);
}

// An existing file with no records is not the same as no file: it is removed and the log menu
// follows without a key press.
TEST_F(FinishEntries, EmptyPendingFileIsDeletedWithoutAMessage) {
  s.folder.write("temp.dat", "");
  std::string logBefore = s.folder.read("log.dat");
  s.runScreens(Screen::FINISH_ENTRIES);
  EXPECT_FALSE(s.folder.exists("temp.dat"));
  EXPECT_EQ(row(s.screen(), 7), "                              LOG SEARCH OPTIONS:");
  EXPECT_EQ(s.folder.read("log.dat"), logBefore);
}

// The log cannot take the entries: nothing pending is lost.
TEST_F(FinishEntries, LogThatCannotBeWrittenKeepsTheEntriesPending) {
  s.folder.write("temp.dat", recordBytes({kFirst, kSecond}));
  // The move's first write (its note) finds the disk full; temp.dat still takes the edits.
  FaultyFileCalls files;
  files.failCall(FaultyFileCalls::Call::WRITE, 1, ENOSPC);
  s.station.fileCalls = &files;
  type("8");
  type("first qso\r");
  // One 0 is enough although two entries are pending. The first entry's move fails and its message
  // comes up before the second form.
  type("0");
  s.runScreens(Screen::FINISH_ENTRIES);  // ends at the message
  EXPECT_NE(row(s.screen(), 7).find("could not be written"), std::string::npos);
  LogRecord edited = kFirst;
  edited.notes = "FIRST QSO";
  // The edit must already be in temp.dat when the move fails, so the operator need not type it
  // again. The call list stays at 2, because a call joins it only with its entry logged.
  EXPECT_EQ(s.folder.read("temp.dat"), recordBytes({edited, kSecond}));
  EXPECT_EQ(s.station.callList.callCount, 2);
}

TEST_F(FinishEntries, LogThatCannotBeOpenedLeavesTheEntriesAlone) {
  s.folder.write("temp.dat", recordBytes({kFirst}));
  // Start-up has already read the log as a file; it is swapped for a directory afterwards, so the
  // failure meets Finish Entries and not start-up. No keys are queued: the message has to come
  // before any form.
  std::filesystem::remove(s.folder.path() / "log.dat");
  std::filesystem::create_directory(s.folder.path() / "log.dat");
  s.runScreens(Screen::FINISH_ENTRIES);
  EXPECT_NE(row(s.screen(), 7).find("could not be opened"), std::string::npos);
  EXPECT_EQ(s.folder.read("temp.dat"), recordBytes({kFirst}));
}

TEST_F(FinishEntries, PendingFileThatCannotBeReadIsKept) {
  std::filesystem::create_directory(s.folder.path() / "temp.dat");
  // The file inside shows whether the directory was left alone with what it holds, and not just
  // that something named temp.dat still exists.
  s.folder.write("temp.dat/inside", "kept");
  std::string logBefore = s.folder.read("log.dat");
  s.runScreens(Screen::FINISH_ENTRIES);
  EXPECT_NE(row(s.screen(), 7).find("could not be read"), std::string::npos);
  EXPECT_TRUE(s.folder.exists("temp.dat/inside"));
  EXPECT_EQ(s.folder.read("log.dat"), logBefore);
}

}  // namespace
}  // namespace tavrin
