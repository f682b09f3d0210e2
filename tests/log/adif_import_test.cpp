// The contacts of an ADIF file brought into log.dat, and the log written out
// by "6 - Print Log".

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <optional>
#include <string>

#include "core/station.h"
#include "log/adif_exchange.h"
#include "log/companion_file.h"
#include "log/adif_file.h"
#include "log/dupe_check.h"
#include "log/entry_move.h"
#include "log/log_menu.h"
#include "log/record_writer.h"
#include "log_fixture.h"
#include "support/faulty_file_calls.h"
#include "support/hostile_paths.h"

namespace tavrin {
namespace {

using namespace tavrin::testing;

// Builds one whole record. The defaults put a contact at 20250102, 1000, so a test spells out just
// the part it is about; two calls with the same arguments give the same contact twice.
std::string adifContact(const std::string& call, const std::string& date = "20250102", const std::string& time = "1000",
                        const std::string& more = "") {
  // The text in more is pasted in as it stands ahead of <EOR>, so it must already be made of
  // tagged fields with their lengths.
  return adifField("CALL", call) + adifField("QSO_DATE", date) + adifField("TIME_ON", time) + more + "<EOR>\r\n";
}

std::string screenText(const ScreenModel& screen) {
  std::string text;
  // Rows count from 1. The newline after each row keeps a search from matching text that runs from
  // one row into the next.
  for (int r = 1; r <= 25; ++r) text += row(screen, r) + "\n";
  return text;
}

class AdifImportTest : public ::testing::Test {
 protected:
  // Overwrites in.adi but leaves log.dat as it is, so what a test wrote to the log beforehand is
  // what the import meets.
  AdifImport import(const std::string& adif) {
    folder.write("in.adi", adif);
    return importAdif(folder.path() / "log.dat", folder.path() / "in.adi");
  }
  // GoogleTest builds a new fixture object for each test, so log.dat is absent until the test or
  // the import makes it.
  TempFolder folder;
};

// A contact counts as present when call, date and minute agree; letter case and seconds do not
// matter. Of the four here, w1aw at 100059 falls in the logged 10:00, W1AW at 1001 is new, the
// first K2ABC is new and the second repeats it. That gives 2 added and 2 present, so repeats
// within the imported file are caught as well as those in the log.
TEST_F(AdifImportTest, ContactsAlreadyLoggedAreSkipped) {
  folder.write("log.dat", logBytes({{"W1AW", "HIRAM", "NEWINGTON", "CT", "01-02-25", "10:00", "599", "?"}}));
  std::string before = folder.read("log.dat");
  AdifImport result = import("header\r\n<EOH>\r\n" + adifContact("w1aw", "20250102", "100059") +  // the same minute
                             adifContact("W1AW", "20250102", "1001") + adifContact("K2ABC") + adifContact("K2ABC"));
  EXPECT_EQ(result.failure, "");
  EXPECT_EQ(result.added, 2u);
  EXPECT_EQ(result.alreadyPresent, 2u);
  // The old bytes must stay untouched as a prefix, with the new records behind them in the order
  // of the ADIF file. 20250102 becomes 01-02-25, 1001 becomes 10:01, and a field the file did not
  // give is held as "?".
  EXPECT_EQ(folder.read("log.dat"), before + recordText({"W1AW", "?", "?", "?", "01-02-25", "10:01", "?", "?"}) +
                                        recordText({"K2ABC", "?", "?", "?", "01-02-25", "10:00", "?", "?"}));
  EXPECT_EQ(importSummary(result, "in.adi"),
            "in.adi into log.dat: 2 contacts added, 2 already present, 0 rejected, 0 fields beyond the eight kept in log.more");
}

TEST_F(AdifImportTest, RejectsAreCountedAndTheFirstFewNamed) {
  // Seven records go in. K1 and K6 are good. Record 2 has no CALL, 3 a year before 1950, 4 an
  // impossible time, 5 a date of four digits, and 7 announces nine bytes for a CALL where two are
  // left. That makes five rejects: three are named in the summary and the rest become "2 more".
  AdifImport result = import(adifContact("K1") + "<QSO_DATE:8>20250102<EOR>\r\n" + adifContact("K3", "19400101") +
                             adifContact("K4", "20250102", "9999") + adifContact("K5", "2025") +
                             adifContact("K6", "20250102", "1000", "<BAND:3>20M<MODE:3>SSB") + "<CALL:9>K7");
  EXPECT_EQ(result.failure, "");
  EXPECT_EQ(result.added, 2u);
  EXPECT_EQ(result.rejected, 5u);
  // These are K6's BAND and MODE, which have no place among the eight fields of a log record.
  EXPECT_EQ(result.keptFields, 2u);
  EXPECT_EQ(importSummary(result, "in.adi"),
            "in.adi into log.dat: 2 contacts added, 0 already present, 5 rejected (record 2: no CALL; "
            "record 3: QSO_DATE 19400101 lies outside the log's years 1950 to 2049; record 4: TIME_ON 9999 is no time; "
            "2 more), 2 fields beyond the eight kept in log.more");
  // A log that was not there is made with its header record first.
  std::vector<LogRecord> records = readAllRecords(folder.path() / "log.dat");
  // An ASSERT, because the lines below index the vector and must not run if records are missing.
  // Three is the header plus the two accepted contacts.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], headerRecord());
  EXPECT_EQ(records[1].call, "K1");
  EXPECT_EQ(records[2].call, "K6");
}

// Text without a single tag is no failure, merely an import of nothing. The log must not be
// created in that case, not even with its header record alone.
TEST_F(AdifImportTest, NothingNewLeavesTheLogAlone) {
  AdifImport result = import("just words, no contacts\r\n");
  EXPECT_EQ(result.failure, "");
  EXPECT_EQ(result.added, 0u);
  EXPECT_FALSE(folder.exists("log.dat"));
}

TEST_F(AdifImportTest, AnUnreadableFileChangesNothing) {
  folder.write("log.dat", logBytes({contact("K2ABC")}));
  std::string before = folder.read("log.dat");
  AdifImport result = importAdif(folder.path() / "log.dat", folder.path() / "missing.adi");
  // Searches for the telling part instead of comparing the whole message; the words in brackets
  // are the system's own text for the error.
  EXPECT_NE(result.failure.find("missing.adi could not be opened (No such file or directory)"), std::string::npos);
  EXPECT_EQ(folder.read("log.dat"), before);
}

// A path that names no ordinary file is looked at before a byte is read and
// before log.dat is locked: one line says what it is, the log stays as it was.
class HostileImportPath : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileImportPath, IsToldAndTheLogIsLeftAlone) {
  TempFolder folder;
  folder.write("log.dat", logBytes({contact("K2ABC")}));
  const std::string before = folder.read("log.dat");
  std::filesystem::path path = makeHostilePath(GetParam().kind, folder, "in.adi");
  // Each text is what follows the path in the failure message. A kind added to hostileCases()
  // needs an entry here, since at() throws for a missing key. DEV_NULL is told as empty, unlike
  // DEV_ZERO, although both are devices. The SPARSE length is 1 TiB (2^40) against a limit of 1
  // GiB (2^30).
  const std::map<Hostile, std::string> told = {
      {Hostile::FIFO, " is a FIFO, not a file"},
      {Hostile::SOCKET, " is a socket, not a file"},
      {Hostile::DEV_ZERO, " is a character device, not a file"},
      {Hostile::DEV_NULL, " is empty: no contacts to import"},
      {Hostile::FOLDER, " is a folder, not a file"},
      {Hostile::EMPTY, " is empty: no contacts to import"},
      {Hostile::SPARSE, " is 1099511627776 bytes long, more than 1073741824"},
  };
  FaultyFileCalls files;
  bool locked = false;
  // The hook runs ahead of the first lock request, so the flag stays false only if the import
  // gives up on the path before it asks for the lock.
  files.beforeLock(1, [&] { locked = true; });
  AdifImport result = importAdif(folder.path() / "log.dat", path, files);
  EXPECT_EQ(result.failure, path.string() + told.at(GetParam().kind));
  EXPECT_EQ(result.added, 0u);
  EXPECT_FALSE(locked);
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // trail.
  EXPECT_TRUE(files.trail().empty()) << "log.dat was changed: " << files.trail().front();
  EXPECT_EQ(folder.read("log.dat"), before);
}

// The case's name becomes the end of the test's name. GoogleTest accepts just letters, digits and
// underscores there, and the names must differ from one another.
INSTANTIATE_TEST_SUITE_P(Paths, HostileImportPath, ::testing::ValuesIn(hostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A field as long as our export writes one (a note of megabytes: far past
// the 64 KiB another logger might think enough) comes in whole; one that runs
// past the end of the file rejects its record by number; the records around
// them come in.
TEST_F(AdifImportTest, ALongFieldComesInAndOneRunningPastTheEndRejectsItsRecord) {
  // The first is exactly 64 KiB, the second 1 MiB, so one sits on the suspected limit and the
  // other is sixteen times past it.
  std::string longest(65536, 'x'), longer(size_t{1} << 20, 'y');
  // K4 announces 99999999 bytes for COMMENT with only "runs on" behind the tag, and it comes last,
  // so three good records precede it.
  AdifImport result = import(adifContact("K1", "20250102", "1000", adifField("NOTES", longest)) +
                             adifContact("K2", "20250102", "1000", adifField("NOTES", longer)) +
                             adifContact("K3") + "<CALL:2>K4<COMMENT:99999999>runs on");
  EXPECT_EQ(result.failure, "");
  EXPECT_EQ(result.added, 3u);
  EXPECT_EQ(result.rejected, 1u);
  ASSERT_EQ(result.firstRejects.size(), 1u);
  // Reject numbers count the records of the ADIF file from 1, good ones included, which makes K4
  // record 4.
  EXPECT_EQ(result.firstRejects[0], "record 4: field COMMENT runs past the end of the file");
  std::vector<LogRecord> records = readAllRecords(folder.path() / "log.dat");
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[1].call, "K1");
  EXPECT_EQ(records[2].call, "K2");
  // The log holds text in capitals, so the y's come back as Y. Comparing the full string also
  // proves that nothing was cut off.
  EXPECT_EQ(records[2].notes, std::string(size_t{1} << 20, 'Y'));
  EXPECT_EQ(records[3].call, "K3");
}

// Loggers that count the characters of UTF-8 text: the fields are read by
// characters where the bytes would end inside a character or short of the
// next tag, and counted in the import's line; a byte-counted file is read as
// before.
TEST_F(AdifImportTest, CharacterCountedUtf8FieldsAreReadByCharacters) {
  // 11 characters (13 bytes), 5 characters (13 bytes), and a byte count beside them.
  const std::string file = "<CALL:5>DL1AB<QSO_DATE:8>20250102<TIME_ON:4>1000<NAME:11>J\xC3\xB6rg M\xC3\xBCller<EOR>\r\n"
                           "<CALL:5>JA1AB<QSO_DATE:8>20250102<TIME_ON:4>1001<NAME:5>\xE7\x94\xB0\xE4\xB8\xAD "
                           "\xE5\xA4\xAA\xE9\x83\x8E<EOR>\r\n"
                           "<CALL:5>OH2AB<QSO_DATE:8>20250102<TIME_ON:4>1002<NAME:5>J\xC3\xA4ri<EOR>\r\n";
  AdifImport result = import(file);
  EXPECT_EQ(result.added, 3u);
  EXPECT_EQ(result.rejected, 0u);
  // For "Jörg Müller" 11 bytes would stop before "er", short of <EOR>; for the Japanese name 5
  // bytes would end inside its second character. Both are therefore read by characters. "Järi" is
  // 4 characters in 5 bytes, so its count of 5 lands right on <EOR> and stays a byte count. Hence
  // 2, not 3.
  EXPECT_EQ(result.characterCountedFields, 2u);
  EXPECT_NE(importSummary(result, "in.adi").find(", 2 fields counted in characters, not bytes"), std::string::npos)
      << importSummary(result, "in.adi");
  std::vector<LogRecord> records = readAllRecords(folder.path() / "log.dat");
  ASSERT_EQ(records.size(), 4u);
  // log.dat gets plain capital letters, ö as O and ü as U; the checks on log.more below show that
  // the original bytes are kept there.
  EXPECT_EQ(records[1].name, "JORG MULLER");
  EXPECT_EQ(records[3].name, "JARI");
  std::string more = folder.read("log.more");
  EXPECT_NE(more.find("J\xC3\xB6rg M\xC3\xBCller"), std::string::npos) << more;
  EXPECT_NE(more.find("\xE7\x94\xB0\xE4\xB8\xAD \xE5\xA4\xAA\xE9\x83\x8E"), std::string::npos) << more;
}

TEST_F(AdifImportTest, ALastLineWithoutItsEndIsEndedFirst) {
  // The last line, the notes "?", lacks its CR LF. Appended directly, the new call would join it
  // as "?K3XYZ" and each following line would be read as the wrong field. The notes and the next
  // call are both checked below for that reason.
  folder.write("log.dat", logBytes({}) + "K2ABC\r\n?\r\n?\r\n?\r\n01-02-25\r\n10:00\r\n?\r\n?");
  ASSERT_EQ(import(adifContact("K3XYZ")).added, 1u);
  std::vector<LogRecord> records = readAllRecords(folder.path() / "log.dat");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].notes, "?");
  EXPECT_EQ(records[2].call, "K3XYZ");
}

TEST_F(AdifImportTest, AFailureWhileWritingLeavesTheLogByteForByte) {
  using Call = FaultyFileCalls::Call;
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing; a
    // capturing one would not convert.
    void (*fault)(FaultyFileCalls&);
    const char* reason;
  };
  const Case cases[] = {
      {"no new file", [](FaultyFileCalls& f) { f.failCall(Call::OPEN_FOR_WRITING, 1, EACCES); }, "Permission denied"},
      {"a full disk part-way", [](FaultyFileCalls& f) { f.failWritesAfter(1000, ENOSPC); }, "No space left on device"},
      {"a failing flush", [](FaultyFileCalls& f) { f.failCall(Call::SYNC, 1, EIO); }, "Input/output error"},
      {"a failing rename", [](FaultyFileCalls& f) { f.failCall(Call::RENAME, 1, EXDEV); }, "Invalid cross-device link"},
  };
  folder.write("log.dat", logBytes({contact("K2ABC"), contact("W1AW")}));
  std::string before = folder.read("log.dat");
  std::string many;
  // 300 contacts make the new log far larger than the 1000 bytes the full-disk case lets through:
  // eight lines of at least three bytes each come to 7200 or more. With a few contacts that fault
  // might never strike.
  for (int i = 0; i < 300; ++i) many += adifContact(numbered("K", i, "AA"));
  folder.write("in.adi", many);
  for (const Case& c : cases) {
    // A new object for each case, so the call counts start again and no earlier fault carries
    // over. The folder is shared: a case that changed log.dat or left a file behind would spoil
    // the next one.
    FaultyFileCalls files;
    c.fault(files);
    AdifImport result = importAdif(folder.path() / "log.dat", folder.path() / "in.adi", files);
    // log.more is written first: whichever of the two fails, neither changes.
    EXPECT_TRUE(result.failure == std::string("log.dat not changed: the new log could not be written (") + c.reason + ")" ||
                result.failure == std::string("log.dat not changed: log.more could not be written (") + c.reason + ")")
        << c.what << ": " << result.failure;
    EXPECT_FALSE(folder.exists("log.more")) << c.what;
    EXPECT_EQ(result.added, 0u) << c.what;
    EXPECT_EQ(folder.read("log.dat"), before) << c.what;
    // The new log is built under this name before it takes the place of log.dat, so a failed
    // attempt has to remove it.
    EXPECT_FALSE(folder.exists("log.dat.new")) << c.what;
  }
}

// A first run without faults counts the calls that change files. The same import is then repeated
// once for each of them, crashing at call 1, 2 and so on up to the last. This works because equal
// starting files lead to the same sequence of calls.
TEST_F(AdifImportTest, ACrashAtAnyCallLeavesTheOldLogOrTheWholeNewOne) {
  folder.write("log.dat", logBytes({contact("K2ABC")}));
  folder.write("in.adi", adifContact("K3XYZ") + adifContact("K4XYZ"));
  std::string before = folder.read("log.dat");
  FaultyFileCalls counting;
  ASSERT_EQ(importAdif(folder.path() / "log.dat", folder.path() / "in.adi", counting).added, 2u);
  std::string after = folder.read("log.dat");
  // Guards against a loop that would run too few times to prove anything.
  ASSERT_GT(counting.changingCalls(), 2);
  int leftBehind = 0;
  for (int n = 1; n <= counting.changingCalls(); ++n) {
    // Puts back the starting state, since an earlier round may have completed the new log.
    // Removing log.more is no error when it is not there.
    folder.write("log.dat", before);
    std::filesystem::remove(folder.path() / "log.more");
    FaultyFileCalls files;
    files.crashAt(n);
    EXPECT_THROW(importAdif(folder.path() / "log.dat", folder.path() / "in.adi", files), FaultyFileCalls::Crash);
    std::string now = folder.read("log.dat");
    // Crash points count from 1 and the trail from 0, hence n - 1.
    EXPECT_TRUE(now == before || now == after) << "crash at call " << n << " (" << counting.trail()[n - 1] << ")";
    if (now == after) {
      // The new contacts' fields were on the disk before the log that holds them.
      std::vector<LogRecord> log = readAllRecords(folder.path() / "log.dat");
      CompanionIndex index(readCompanion(folder.path() / "log.more"));
      // Places count the log's records from 1 with the header as the first: K2ABC is 2, and the
      // imported K3XYZ and K4XYZ are 3 and 4. The vector starts at 0, so place 3 is log[2].
      for (size_t place : {3, 4}) EXPECT_NE(index.fieldsFor(place, log[place - 1]), nullptr) << "crash at call " << n;
    }
    // The next start or import clears what the crash left.
    leftBehind += folder.exists("log.dat.new");
    std::string report;
    ASSERT_TRUE(completeInterruptedMove(folder.path(), realFileCalls(), report)) << report;
    EXPECT_FALSE(folder.exists("log.dat.new")) << "crash at call " << n;
  }
  // At least one crash must have left log.dat.new behind; otherwise the clean-up checks above
  // would have passed with nothing to clean.
  EXPECT_GT(leftBehind, 0);
}

TEST(AdifImportNextRun, ImportedCallsAreFoundByTheDuplicateCheckAndCounted) {
  SimStation s;
  s.folder.write("log.dat", logBytes({contact("K8AAA", "OH")}));
  s.folder.write("in.adi", adifContact("N8BBB", "20250102", "1000", adifField("STATE", "oh")) +
                               adifContact("KH6CC", "20250103", "1100", adifField("STATE", "HI")) +
                               adifContact("G3XYZ", "20250104", "1200", adifField("COUNTRY", "England")));
  // The import runs before startUp(), so the station meets the imported contacts as part of the
  // log it starts with.
  ASSERT_EQ(importAdif(s.folder.path() / "log.dat", s.folder.path() / "in.adi").added, 3u);
  s.startUp();
  // Confines the output to rows 21 to 25 and clears them, so the duplicate's line is expected on
  // row 21.
  s.console().setTextWindow(21, 25);
  s.console().clearScreen(ClearScope::WINDOW);
  s.station.dupeCheckCall = "KH6CC";
  s.station.workingCall = "KH6CC ";
  s.station.dupeCheckPending = true;
  checkDuplicate(s.station);
  EXPECT_EQ(s.console().beeps(), 1);
  // The imported STATE "HI" shows as HW, the code the log and the state table use for it.
  EXPECT_EQ(row(s.screen(), 21), "01-03-25 11:00 KH6CC     ?         ?, HW                   ?");

  // No key is queued, so the pager's wait ends the simulation by exception. Catching it here lets
  // the table and the screen be examined as they stood at that moment.
  try {
    stateTotals(s.station);
  } catch (const SimulationEnded&) {  // waits in the pager
  }
  EXPECT_EQ(s.station.stateTable[34].code, "OH");
  // K8AAA from the log and N8BBB from the import, whose state came as lower-case "oh".
  EXPECT_EQ(s.station.stateTable[34].stateCount, 2);
  EXPECT_EQ(s.station.stateTable[10].code, "HW");
  EXPECT_EQ(s.station.stateTable[10].stateCount, 1);
  // One logged contact and three imported ones. G3XYZ brings a country but no state, yet counts
  // here; the header record does not.
  EXPECT_NE(screenText(s.screen()).find("Total QSOs:  4"), std::string::npos);
}

class PrintLogScreen : public ::testing::Test {
 protected:
  // A test writes log.dat into the station's folder first and calls startUp() after that.
  SimStation s;
};

TEST_F(PrintLogScreen, WritesLogAdiAndTellsHowManyAndWhere) {
  std::vector<LogRecord> contacts = {contact("K8AAA"), contact("W1AW", "CT")};
  s.folder.write("log.dat", logBytes(contacts));
  s.startUp();
  // The key is queued before printLog() is called, because the screen waits for one before it
  // returns to the menu.
  s.console().typeAfter(millis(200), "x");
  EXPECT_EQ(printLog(s.station), Screen::LOG_MENU);
  EXPECT_EQ(s.folder.read("log.adi"), adifHeaderText() + adifRecordText(contacts[0]) + adifRecordText(contacts[1]));
  std::string where = std::filesystem::absolute(s.folder.path() / "log.adi").lexically_normal().string();
  std::string screen = screenText(s.screen());
  EXPECT_NE(screen.find("PRINT LOG"), std::string::npos);
  EXPECT_NE(screen.find("2 contacts written in ADIF to"), std::string::npos);
  // Just the first 60 characters are looked for: a long path may go on in the next row, where the
  // newline from screenText() would break the match.
  EXPECT_NE(screen.find(where.substr(0, 60)), std::string::npos) << screen;
  // These contacts hold the log's eight fields and there is no log.more to supply a band, so both
  // are counted.
  EXPECT_NE(screen.find("2 contacts have no band: upload services will refuse them"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Hit any key to exit...."), std::string::npos);
}

// The log is read under its shared lock: a writer beside the program (an
// import, a second station program) is waited for, and its contact is in.
TEST_F(PrintLogScreen, WaitsForAWriterAndWritesTheLogItLeaves) {
  s.folder.write("log.dat", logBytes({contact("K8AAA")}));
  s.startUp();
  FaultyFileCalls files;
  s.station.fileCalls = &files;
  std::optional<FileLock> writing;
  // The lock is taken through the real file calls, while the station uses the instrumented ones,
  // so the waits counted are the station's alone. The optional lets the callback below release it.
  writing.emplace(realFileCalls(), s.folder.path() / "log.dat", FileLock::Kind::EXCLUSIVE);
  ASSERT_EQ(writing->error(), 0);
  // At the first wait the writer keeps its lock. At the second it appends W1AW and lets go, so
  // exactly two waits are expected. Appending before the release matters: the reader must not get
  // in between the two steps.
  files.onLockWait([&](int waits) {
    if (waits < 2) return;
    ASSERT_EQ(appendToFile(realFileCalls(), s.folder.path() / "log.dat", recordText(contact("W1AW", "CT"))), 0);
    writing.reset();
  });
  s.console().typeAfter(millis(200), "x");
  EXPECT_EQ(printLog(s.station), Screen::LOG_MENU);
  EXPECT_EQ(files.lockWaits(), 2);
  EXPECT_EQ(s.folder.read("log.adi"),
            adifHeaderText() + adifRecordText(contact("K8AAA")) + adifRecordText(contact("W1AW", "CT")));
}

TEST_F(PrintLogScreen, AFileThatCannotBeWrittenIsToldAndTheLogIsUntouched) {
  s.folder.write("log.dat", logBytes({contact("K8AAA")}));
  std::filesystem::create_directory(s.folder.path() / "log.adi");  // no file can take its place
  std::string before = s.folder.read("log.dat");
  s.startUp();
  s.console().typeAfter(millis(200), "x");
  EXPECT_EQ(printLog(s.station), Screen::LOG_MENU);
  std::string screen = screenText(s.screen());
  EXPECT_NE(screen.find("Log not written:"), std::string::npos);
  EXPECT_NE(screen.find("log.adi is a folder, not a file"), std::string::npos) << screen;
  EXPECT_EQ(s.folder.read("log.dat"), before);
  // Nothing may remain under the temporary name after the write is given up.
  EXPECT_FALSE(s.folder.exists("log.adi.new"));
}

}  // namespace
}  // namespace tavrin
