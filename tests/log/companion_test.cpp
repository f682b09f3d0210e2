// log.more and temp.more: what a contact holds beyond the eight fields,
// taken from the radio at capture, carried into the log with the entry, and
// never applied to a contact it does not name.

#include <gtest/gtest.h>

#include "core/station.h"
#include "log/capture.h"
#include "log/companion_file.h"
#include "log_fixture.h"
#include "support/faulty_file_calls.h"

namespace tavrin {
namespace {

using namespace tavrin::testing;

// Checks the fields kept beside a contact, such as band and frequency, from the radio reading
// through temp.more into log.more. A companion record carries its contact's place in the main file
// together with its call, date, time and a digest, and a reader applies it only when these fit the
// contact found there. The tests capture and finish contacts on a simulated station, then read
// both files back and pair them through pendingFields or CompanionIndex. Others stop a capture
// midway, change the log from outside or damage the companion file.
struct CaptureCase {
  const char* name;
  RadioReading reading;
  ContactFields fields;
  std::string report;  // what the operator is told ("" for nothing)
};

TEST(CompanionCapture, TakesWhatTheRadioSays) {
  // Mode and own call are there even with no rig: the mode falls back to CW, and the call comes
  // from the configuration without its trailing blank. A band is worked out from the frequency if
  // the reading names none, so 7030500 Hz gives 40M. In the last case the reading still holds
  // 14025000 and 20M, but a rig that does not answer may have moved since, so neither is written
  // and the operator is told.
  const CaptureCase cases[] = {
      {"no rig, nothing named", {}, {{"MODE", "CW"}, {"STATION_CALLSIGN", "W1AW"}}, ""},
      {"rig on 20 m CW",
       {14025000, "CW", "20M", true, ""},
       {{"BAND", "20M"}, {"FREQ", "14.025"}, {"MODE", "CW"}, {"STATION_CALLSIGN", "W1AW"}},
       ""},
      {"frequency only: the band from the table",
       {7030500, "", "", false, ""},
       {{"BAND", "40M"}, {"FREQ", "7.0305"}, {"MODE", "CW"}, {"STATION_CALLSIGN", "W1AW"}},
       ""},
      {"band named by the operator", {0, "", "80M", false, ""}, {{"BAND", "80M"}, {"MODE", "CW"}, {"STATION_CALLSIGN", "W1AW"}}, ""},
      {"rig in SSB",
       {3750000, "SSB", "", true, ""},
       {{"BAND", "80M"}, {"FREQ", "3.750"}, {"MODE", "SSB"}, {"STATION_CALLSIGN", "W1AW"}},
       ""},
      {"rig not answering",
       {14025000, "CW", "20M", true, "rig not answering"},
       {{"MODE", "CW"}, {"STATION_CALLSIGN", "W1AW"}},
       "Contact K1ABC logged without its frequency: rig not answering"},
  };
  for (const CaptureCase& c : cases) {
    SimStation s;
    s.station.config.myCall = "W1AW ";
    s.station.workingCall = "K1ABC ";
    s.station.qsoDate = "12-24-26";
    s.station.qsoTime = "18:02";
    s.station.radio.update(c.reading);
    captureContact(s.station);
    std::vector<LogRecord> pending = readAllRecords(s.folder.path() / "temp.dat");
    ASSERT_EQ(pending.size(), 1u) << c.name;
    std::vector<ContactFields> fields = pendingFields(pending, readCompanion(s.folder.path() / "temp.more"));
    // Compares the whole set of fields, so an extra one, such as an empty FREQ with no frequency
    // known, fails as much as a missing one.
    EXPECT_EQ(fields[0], c.fields) << c.name;
    EXPECT_EQ(s.station.pendingReport, c.report) << c.name;
  }
}

// Pins the exact bytes. The heading is written once, by the first capture, and LOG_RECORD counts
// from 1 because temp.dat has no header record. The number in each tag is the length of its value:
// FREQ:6 for "14.025". The digests are literals, so a change in how they are made fails here;
// records written earlier would stop matching their contacts after such a change.
TEST(CompanionCapture, TheFileAsItIsWritten) {
  SimStation s;
  s.station.config.myCall = "W1AW ";
  s.station.workingCall = "K1ABC ";
  s.station.qsoDate = "12-24-26";
  s.station.qsoTime = "18:02";
  s.station.radio.update({14025000, "CW", "20M", true, ""});
  captureContact(s.station);
  s.station.workingCall = "K2XYZ ";
  captureContact(s.station);
  EXPECT_EQ(s.folder.read("temp.more"),
            "What each contact of temp.dat holds beyond its eight fields\r\n<EOH>\r\n"
            "<LOG_RECORD:1>1 <LOG_CALL:5>K1ABC <LOG_DATE:8>12-24-26 <LOG_TIME:5>18:02 <LOG_DIGEST:16>49ce92adbfdce5e2 "
            "<BAND:3>20M <FREQ:6>14.025 "
            "<MODE:2>CW <STATION_CALLSIGN:4>W1AW <EOR>\r\n"
            "<LOG_RECORD:1>2 <LOG_CALL:5>K2XYZ <LOG_DATE:8>12-24-26 <LOG_TIME:5>18:02 <LOG_DIGEST:16>60878aac97271bae "
            "<BAND:3>20M <FREQ:6>14.025 "
            "<MODE:2>CW <STATION_CALLSIGN:4>W1AW <EOR>\r\n");
}

TEST(CompanionFinish, FieldsFollowTheEntryIntoTheLogWithItsEdits) {
  SimStation s;
  s.folder.write("log.dat", logBytes({contact("N3XYZ")}));
  s.startUp();
  s.station.config.myCall = "W1AW ";
  s.station.qsoDate = "12-24-26";
  s.station.qsoTime = "18:02";
  for (const char* call : {"K1ABX ", "K2XYZ "}) {
    s.station.workingCall = call;
    // The second character of the call picks the frequency: K1ABX gets 14025000 Hz and K2XYZ
    // 7030000 Hz. The differing bands would show fields attached to the wrong entry.
    s.station.radio.update({call[1] == '1' ? 14025000 : 7030000, "CW", "", true, ""});
    captureContact(s.station);
  }
  // The first call corrected in the form, the second accepted as it is.
  for (const char* keys : {"3", "k1abc\r", "0", "0"}) s.console().typeAfter(millis(200), keys);
  s.runScreens(Screen::FINISH_ENTRIES);
  std::vector<LogRecord> log = readAllRecords(s.folder.path() / "log.dat");
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2].call, "K1ABC");
  // The call was corrected after the capture, so the record in log.more has to name the contact as
  // it was logged. One carried over unchanged would still name K1ABX, fit nothing and be counted
  // as unmatched.
  CompanionIndex index(readCompanion(s.folder.path() / "log.more"));
  // Places count from 1 with the header as the first record, while the vector counts from 0, hence
  // 3 beside log[2]. The result is null when no companion record fits.
  const ContactFields* first = index.fieldsFor(3, log[2]);
  const ContactFields* second = index.fieldsFor(4, log[3]);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*findField(*first, "BAND"), "20M");
  EXPECT_EQ(*findField(*second, "FREQ"), "7.030");
  EXPECT_EQ(index.unmatched(), 0u);
  EXPECT_FALSE(s.folder.exists("temp.more"));
}

// A capture stopped at every call that changes a file: the contact is
// pending with its fields, or not captured at all (a record of temp.more
// that names no entry may stay); once captured again it has them.
TEST(CompanionCapture, StoppedAtEveryCallTheEntryHasItsFieldsOrIsNotThere) {
  // Leaves one finished capture in the files and a second contact ready to be captured. It runs
  // before the faulty calls are installed, so the stops hit the second capture alone.
  auto prepare = [](SimStation& s) {
    s.station.config.myCall = "W1AW ";
    s.station.qsoDate = "12-24-26";
    s.station.qsoTime = "18:02";
    s.station.workingCall = "K2OLD ";
    s.station.radio.update({7030000, "CW", "", true, ""});
    captureContact(s.station);  // one entry pending already
    s.station.workingCall = "K1ABC ";
    s.station.radio.update({14025000, "CW", "", true, ""});
  };
  const ContactFields old = {{"BAND", "40M"}, {"FREQ", "7.030"}, {"MODE", "CW"}, {"STATION_CALLSIGN", "W1AW"}};
  const ContactFields fresh = {{"BAND", "20M"}, {"FREQ", "14.025"}, {"MODE", "CW"}, {"STATION_CALLSIGN", "W1AW"}};
  // One undisturbed capture counts the calls that change a file. The loop below then stops a fresh
  // station at the first, the second and so on up to that number, and so follows along if the
  // capture gains or loses a step.
  int calls = 0;
  {
    SimStation s;
    prepare(s);
    FaultyFileCalls counting;
    s.station.fileCalls = &counting;
    captureContact(s.station);
    calls = counting.changingCalls();
  }
  // Guards against a count so low that the loop would prove little or not run at all.
  ASSERT_GT(calls, 3);
  for (int stop = 1; stop <= calls; ++stop) {
    SimStation s;
    prepare(s);
    FaultyFileCalls files;
    files.crashAt(stop);
    s.station.fileCalls = &files;
    EXPECT_THROW(captureContact(s.station), FaultyFileCalls::Crash) << "stop " << stop;
    // The recovery has to go through working file calls, as it would after the program is started
    // again.
    s.station.fileCalls = &realFileCalls();
    std::vector<LogRecord> pending = readAllRecords(s.folder.path() / "temp.dat");
    // The older entry must be there, with the new one either whole or absent.
    ASSERT_TRUE(pending.size() == 1 || pending.size() == 2) << "stop " << stop;
    // Captured again only if the entry is missing; otherwise the contact would be pending twice
    // and the count below would be 3.
    if (pending.size() == 1) captureContact(s.station);  // the operator presses F12 again
    pending = readAllRecords(s.folder.path() / "temp.dat");
    ASSERT_EQ(pending.size(), 2u) << "stop " << stop;
    std::vector<ContactFields> fields = pendingFields(pending, readCompanion(s.folder.path() / "temp.more"));
    // Checks the older entry too: neither the stopped capture nor the repeated one may damage or
    // renumber its fields.
    EXPECT_EQ(fields[0], old) << "stop " << stop;
    EXPECT_EQ(fields[1], fresh) << "stop " << stop;
  }
}

// The entry's place is known without reading the log again while the log
// is as this program left it, and found again once another program wrote it.
TEST(CompanionFinish, TheEntrysPlaceFollowsAnotherProgramsAppend) {
  SimStation s;
  s.folder.write("log.dat", logBytes({contact("N3XYZ")}));
  s.startUp();
  s.station.qsoDate = "12-24-26";
  s.station.qsoTime = "18:02";
  // Takes one contact through capture and form, the single 0 accepting it as it is. The
  // frequencies used lie on three bands, so a record put at the wrong place shows.
  auto captureAndFinish = [&](const char* call, int64_t hertz) {
    s.station.workingCall = call;
    s.station.radio.update({hertz, "CW", "", true, ""});
    captureContact(s.station);
    s.console().typeAfter(millis(200), "0");
    s.runScreens(Screen::FINISH_ENTRIES);
  };
  captureAndFinish("K1AAA ", 14025000);
  captureAndFinish("K2BBB ", 7025000);
  // The header and N3XYZ are records 1 and 2, the two finished entries 3 and 4, and these two
  // become 5 and 6. The next entry therefore belongs at 7; a place merely counted on from the last
  // finish would be 5, which is now W9NEW's.
  s.folder.write("log.dat", s.folder.read("log.dat") + recordBytes({contact("W9NEW"), contact("W9TWO")}));
  captureAndFinish("K3CCC ", 3525000);
  std::vector<LogRecord> log = readAllRecords(s.folder.path() / "log.dat");
  ASSERT_EQ(log.size(), 7u);
  CompanionIndex index(readCompanion(s.folder.path() / "log.more"));
  const std::pair<size_t, const char*> bands[] = {{3, "20M"}, {4, "40M"}, {7, "80M"}};
  for (const auto& [place, band] : bands) {
    const ContactFields* fields = index.fieldsFor(place, log[place - 1]);
    ASSERT_NE(fields, nullptr) << log[place - 1].call;
    EXPECT_EQ(*findField(*fields, "BAND"), band) << log[place - 1].call;
  }
  EXPECT_EQ(index.unmatched(), 0u);
}

// A log.more whose last record a crash cut short in the middle of a write:
// the next record appended after it still reads whole.
TEST(CompanionFinish, ARecordCutShortBeforeItDoesNotSwallowTheNext) {
  // The cuts fall inside a tag, inside a value and between CR and LF. The second is the hard one:
  // BAND promises three characters and has two, so a record written straight after it would lose
  // its opening "<" to the value, and its first tag with it.
  for (const char* tail : {"<LOG_RECORD:1>2 <LOG_CA", "<LOG_RECORD:1>2 <BAND:3>20", "<LOG_RECORD:1>2 <BAND:3>20M <EOR>\r"}) {
    SimStation s;
    s.folder.write("log.dat", logBytes({contact("N3XYZ")}));
    s.folder.write("log.more", companionHeaderText("log.dat") + tail);
    s.startUp();
    s.station.workingCall = "K1ABC ";
    s.station.qsoDate = "12-24-26";
    s.station.qsoTime = "18:02";
    s.station.radio.update({14025000, "CW", "", true, ""});
    captureContact(s.station);
    s.console().typeAfter(millis(200), "0");
    s.runScreens(Screen::FINISH_ENTRIES);
    std::vector<LogRecord> log = readAllRecords(s.folder.path() / "log.dat");
    ASSERT_EQ(log.size(), 3u) << tail;
    CompanionIndex index(readCompanion(s.folder.path() / "log.more"));
    const ContactFields* fields = index.fieldsFor(3, log[2]);
    ASSERT_NE(fields, nullptr) << tail << "\n" << s.folder.read("log.more");
    EXPECT_EQ(*findField(*fields, "BAND"), "20M") << tail;
  }
}

// log.dat as another program may leave it, against a log.more written for
// the log as it was.
TEST(CompanionIndex, NeverAppliesARecordToAnotherContact) {
  const LogRecord a = contact("K1AAA"), b = contact("K2BBB"), c = contact("K3CCC");
  // Two contacts with one call, date and time, on 40 m and then on 20 m.
  LogRecord twin40m = contact("K2XYZ"), twin20m = contact("K2XYZ");
  // The report is the one difference between the twins, so call, date and time cannot tell them
  // apart.
  twin40m.report = "579";
  twin20m.report = "599";
  const ContactFields fieldsA = {{"BAND", "20M"}}, fieldsB = {{"BAND", "40M"}}, fieldsC = {{"BAND", "80M"}};
  // Written for a log with a, b and c as records 2, 3 and 4, after the header. Most cases keep
  // this text and change the log under it.
  const std::string companion = companionHeaderText("log.dat") + companionRecordText(2, a, fieldsA) +
                                companionRecordText(3, b, fieldsB) + companionRecordText(4, c, fieldsC);
  struct Case {
    const char* name;
    std::vector<LogRecord> log;  // after the header
    std::string companion;
    std::vector<std::string> bands;  // per contact, "" for none
    size_t unmatched;
  };
  // An inserted contact moves the others down one place, so none of the three records fits any
  // more; a lost band is accepted, a wrong one is not. For the twins, the record for place 2
  // agrees with the remaining contact in call, date and time, and only the digest, which differs
  // with the report, keeps 40M off it. Where two records fit one contact the later one counts, and
  // the earlier is not reported as unmatched.
  const Case cases[] = {
      {"as written", {a, b, c}, companion, {"20M", "40M", "80M"}, 0},
      {"a contact inserted before the others", {contact("W9NEW"), a, b, c}, companion, {"", "", "", ""}, 3},
      {"the second contact edited", {a, contact("K2BBX"), c}, companion, {"20M", "", "80M"}, 1},
      {"the last contact removed", {a, b}, companion, {"20M", "40M"}, 1},
      {"appended to by another program", {a, b, c, contact("W9NEW")}, companion, {"20M", "40M", "80M", ""}, 0},
      {"no companion", {a, b, c}, "", {"", "", ""}, 0},
      {"a damaged record", {a, b, c},
       companionHeaderText("log.dat") + companionRecordText(2, a, fieldsA) + "<LOG_RECORD:1>3 <BAND:99>40M <EOR>\r\n",
       {"20M", "", ""}, 1},
      {"not a companion at all", {a, b, c}, std::string("\x01\x02<<<>>>\r\n", 10), {"", "", ""}, 1},
      {"the first of two contacts with one call, date and time removed", {twin20m},
       companionHeaderText("log.dat") + companionRecordText(2, twin40m, fieldsB) + companionRecordText(3, twin20m, fieldsA),
       {""}, 2},
      {"a record from before the digest still names its contact by call, date and time", {a},
       companionHeaderText("log.dat") + "<LOG_RECORD:1>2 <LOG_CALL:5>K1AAA <LOG_DATE:8>03-04-26 <LOG_TIME:5>" + a.time +
           " <BAND:3>20M <EOR>\r\n",
       {"20M"}, 0},
      {"a later record for the same contact wins", {a, b, c},
       companion + companionRecordText(3, b, {{"BAND", "30M"}}), {"20M", "30M", "80M"}, 0},
  };
  for (const Case& k : cases) {
    TempFolder folder;
    folder.write("log.dat", logBytes(k.log));
    if (!k.companion.empty()) folder.write("log.more", k.companion);
    std::vector<LogRecord> log = readAllRecords(folder.path() / "log.dat");
    CompanionIndex index(readCompanion(folder.path() / "log.more"));
    for (size_t i = 0; i < k.log.size(); ++i) {
      // Contact i is log[i + 1] because of the header, and its place is i + 2 because places count
      // from 1: the first contact is log[1] at place 2.
      const ContactFields* found = index.fieldsFor(i + 2, log[i + 1]);
      const std::string* band = found ? findField(*found, "BAND") : nullptr;
      EXPECT_EQ(band ? *band : "", k.bands[i]) << k.name << ", contact " << i + 1;
    }
    EXPECT_EQ(index.unmatched(), k.unmatched) << k.name;
    // Reading and matching must leave the log itself as the other program wrote it.
    EXPECT_EQ(folder.read("log.dat"), logBytes(k.log)) << k.name;
  }
}

TEST(CompanionValues, FrequencyInMegahertz) {
  // At least three decimals are kept, so 3500000 Hz gives "3.500". Further digits appear only as
  // far as they are needed, down to the single hertz: 7030500 gives "7.0305" and 144300123 gives
  // "144.300123". Below 1 MHz a leading zero is written.
  const std::pair<int64_t, const char*> cases[] = {
      {14025000, "14.025"}, {7030500, "7.0305"}, {3500000, "3.500"}, {144300123, "144.300123"}, {136000, "0.136"},
  };
  for (const auto& [hertz, text] : cases) EXPECT_EQ(adifFrequency(hertz), text) << hertz;
}

}  // namespace
}  // namespace tavrin
