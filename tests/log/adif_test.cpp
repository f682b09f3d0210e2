// ADIF: the field rules over the record reader, the writer, and the mapping
// to and from log records.

#include "log/adif_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "log/adif_exchange.h"
#include "log_fixture.h"

namespace tavrin {
namespace {

using namespace tavrin::testing;

// Every record of an ADIF text, read through a buffer of `blockSize` bytes.
std::vector<AdifRecord> readAdif(const std::string& text, size_t blockSize = RecordReader::kDefaultBlock,
                                 AdifRecord* header = nullptr) {
  // fmemopen takes a writable buffer, so the text is copied, and the copy has to live for as long
  // as records are read from it.
  std::string bytes = text;
  // POSIX lets fmemopen refuse a size of zero. An empty text is therefore opened as one byte in a
  // buffer that fmemopen allocates itself, and that byte is read away at once, so the reader
  // starts at the end of the stream just as it would in an empty file.
  std::FILE* file = fmemopen(bytes.empty() ? nullptr : bytes.data(), bytes.empty() ? 1 : bytes.size(), "rb");
  if (bytes.empty()) std::fgetc(file);
  RecordReader source(file, blockSize);
  AdifReader reader(source);
  std::vector<AdifRecord> records;
  // One record object serves every call of next(), so next() has to clear what the record before
  // left in it. In a file of K1 and then K2, a left-over CALL would count as the first value
  // given, and K2 would be dropped as a repeat.
  AdifRecord record;
  while (reader.next(record)) records.push_back(record);
  // Asked for after the last next(), so that a file with a header and no records, for which next()
  // returns false at once, still shows its header.
  if (header) *header = reader.header();
  return records;
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// fields and problems run in step, with one entry per expected record. For a record with a problem
// the entry in fields only holds the place: the test does not compare it.
struct ReadCase {
  const char* what;
  std::string text;
  // Each record's fields, or its problem when it has one.
  std::vector<Fields> fields;
  // An empty text stands for a record that must read without a problem.
  std::vector<std::string> problems;
  // Left out for texts that must give no header fields.
  Fields header = {};
};

// Lengths count bytes: "<EOR> a > b" is 5 + 6 = 11, so COMMENT:11 takes the inner <EOR> as data,
// and "J\xC3\xB6rg" is 5 bytes for four characters. A length that no 64-bit integer can hold is
// reported as running past the end of the file, not as unreadable. After a bad tag the reader goes
// on behind the next <EOR>, which is why good records follow several of the bad ones.
TEST(AdifReader, FixturesAsOtherProgramsWriteThem) {
  const ReadCase cases[] = {
      {"header-less file", "<CALL:4>W1AW<QSO_DATE:8>20250102<EOR>", {{{"CALL", "W1AW"}, {"QSO_DATE", "20250102"}}}, {""}},
      {"header of text and fields", "Exported today\r\n<ADIF_VER:5>3.1.4 <PROGRAMID:3>ABC\r\n<EOH>\r\n<CALL:2>K1<EOR>",
       {{{"CALL", "K1"}}}, {""}, {{"ADIF_VER", "3.1.4"}, {"PROGRAMID", "ABC"}}},
      {"lower-case names and markers", "<adif_ver:5>3.1.0<eoh>\n<call:4>w1aw <Mode:2>CW\n<eor>\n<cAlL:2>K2\r\n<Eor>\r\n",
       {{{"CALL", "w1aw"}, {"MODE", "CW"}}, {{"CALL", "K2"}}}, {"", ""}, {{"ADIF_VER", "3.1.0"}}},
      {"a type indicator", "<CALL:4:S>W1AW<QSO_DATE:8:D>20250102<EOR>", {{{"CALL", "W1AW"}, {"QSO_DATE", "20250102"}}}, {""}},
      {"data holding < and >", "<CALL:4>W1AW<COMMENT:11><EOR> a > b<EOR>", {{{"CALL", "W1AW"}, {"COMMENT", "<EOR> a > b"}}}, {""}},
      {"line breaks inside data", "<CALL:2>K1<COMMENT:6>A\r\nB\nC<EOR>", {{{"CALL", "K1"}, {"COMMENT", "A\r\nB\nC"}}}, {""}},
      {"lengths count bytes, not characters", "<CALL:2>K1<NAME:5>J\xC3\xB6rg<EOR>", {{{"CALL", "K1"}, {"NAME", "J\xC3\xB6rg"}}}, {""}},
      {"a zero length", "<CALL:2>K1<NAME:0><QTH:3>ABC<EOR>", {{{"CALL", "K1"}, {"NAME", ""}, {"QTH", "ABC"}}}, {""}},
      {"an application field", "<CALL:2>K1<APP_OTHER_SCORE:3>123<EOR>", {{{"CALL", "K1"}, {"APP_OTHER_SCORE", "123"}}}, {""}},
      {"comments between fields and records", "<CALL:2>K1 first contact <EOR> and now\r\n<CALL:2>K2<EOR>\r\nthe end\r\n",
       {{{"CALL", "K1"}}, {{"CALL", "K2"}}}, {"", ""}},
      {"a name given twice keeps its first value", "<CALL:2>K1<CALL:2>K2<EOR>", {{{"CALL", "K1"}}}, {""}},
      {"empty records are no records", "<EOR><EOR>\r\n<CALL:2>K1<EOR><EOR>", {{{"CALL", "K1"}}}, {""}},
      {"text header without <EOH> is read as a record", "notes\r\n<CALL:2>K1<EOR>", {{{"CALL", "K1"}}}, {""}},
      {"a length past the end of the file", "<CALL:2>K1<EOR><CALL:40>K2", {{{"CALL", "K1"}}, {}},
       {"", "field CALL runs past the end of the file"}},
      {"a file that ends inside a tag", "<CALL:2>K1<EOR><CALL:2", {{{"CALL", "K1"}}, {}},
       {"", "a tag runs past the end of the file"}},
      {"a last record without <EOR>", "<CALL:2>K1<EOR><CALL:2>K2", {{{"CALL", "K1"}}, {{"CALL", "K2"}}},
       {"", "the file ends before its <EOR>"}},
      {"an unreadable length, then a good record", "<CALL:x>K1<EOR><CALL:2>K2<EOR>", {{}, {{"CALL", "K2"}}},
       {"unreadable tag <CALL:x>", ""}},
      {"a stray <, then a good record", "<CALL:2>K1 a<b <EOR><CALL:2>K2<EOR>", {{{"CALL", "K1"}}, {{"CALL", "K2"}}},
       {"a '<' that begins no field", ""}},
      {"a type of two letters", "<CALL:2:SS>K1<EOR>", {{}}, {"unreadable tag <CALL:2:SS>"}},
      {"a name with a blank at its start", "< CALL:2>K1<EOR>", {{}}, {"unreadable tag < CALL:2>"}},
      {"a second <EOH>", "<EOH><CALL:2>K1<EOR><EOH><CALL:2>K2<EOR>", {{{"CALL", "K1"}}, {{"CALL", "K2"}}},
       {"", "an <EOH> after the header"}},
      {"a NUL and other bytes", std::string("<CALL:3>K\0" "1<EOR>", 16), {{{"CALL", std::string("K\0" "1", 3)}}}, {""}},
      {"an enormous length", "<CALL:99999999999999999999999>K1", {{}}, {"field CALL runs past the end of the file"}},
      {"only a header", "header\r\n<ADIF_VER:5>3.1.4<EOH>\r\n", {}, {}, {{"ADIF_VER", "3.1.4"}}},
      {"an empty file", "", {}, {}},
  };
  for (const ReadCase& c : cases) {
    // A one-byte block puts a block edge between any two bytes, and five bytes let the edges fall
    // inside tags, lengths and data. The result must not depend on where they fall.
    for (size_t blockSize : {size_t{1}, size_t{5}, RecordReader::kDefaultBlock}) {
      AdifRecord header;
      std::vector<AdifRecord> records = readAdif(c.text, blockSize, &header);
      // A mismatch has to stop the test here, since the loop below uses i as an index into
      // c.fields and c.problems as well.
      ASSERT_EQ(records.size(), c.fields.size()) << c.what << ", block " << blockSize;
      for (size_t i = 0; i < records.size(); ++i) {
        // Numbers start at 1 and include records with a problem, so a good record after a bad one
        // is number 2. Empty records take no number: a K1 that follows two bare <EOR> markers is
        // still number 1.
        EXPECT_EQ(records[i].number, i + 1) << c.what;
        EXPECT_EQ(records[i].problem, c.problems[i]) << c.what << ", record " << i + 1;
        // Which fields a record with a problem still holds is left open. The others are compared
        // in order, because Fields is a vector.
        if (c.problems[i].empty()) {
          EXPECT_EQ(records[i].fields, c.fields[i]) << c.what << ", record " << i + 1;
        }
      }
      // Checked for every case, so a file without a header must leave this empty, even when loose
      // text such as "notes" comes before its first record.
      EXPECT_EQ(header.fields, c.header) << c.what;
    }
  }
}

// The text has 200,000 different names and then F7 a second time. Looking for each name among all
// those before it would take about 200,000 x 200,000 / 2 = 20 billion comparisons. No time limit
// is set here, so such a search would show only in how long the test runs.
TEST(AdifReader, ARecordOfVeryManyFieldsIsReadQuickly) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "<F" + std::to_string(i) + ":1>x";
  // F7 already has the value x, so y is not added: the record stays at 200,000 fields and counts
  // one as repeated.
  std::vector<AdifRecord> records = readAdif(text + "<F7:1>y<EOR>");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].fields.size(), 200000u);
  EXPECT_EQ(records[0].repeatedFields, 1);
}

// Two digits can name a year only within a window of a hundred: 50 to 99 are 1950 to 1999, and 00
// to 49 are 2000 to 2049. 19491231 has to be refused, since "12-31-49" already means 2049. The
// length of the month counts too: 29 February is accepted for 2024 and refused for 2025.
TEST(AdifDates, TheLogsTwoDigitYearsLieFrom1950To2049) {
  struct Case {
    std::string adif;
    // nullopt marks a text that must be refused, be it no date at all or a date outside the
    // window.
    std::optional<std::string> log;
  };
  const Case cases[] = {
      {"19500101", "01-01-50"}, {"19991231", "12-31-99"}, {"20000101", "01-01-00"}, {"20491231", "12-31-49"},
      {"19491231", std::nullopt}, {"20500101", std::nullopt}, {"20240229", "02-29-24"}, {"20250229", std::nullopt},
      {"20251301", std::nullopt}, {"20250100", std::nullopt}, {"2025011", std::nullopt}, {"2025-01-", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(logDateFromAdif(c.adif), c.log) << c.adif;
    // Inside the window the two forms match one to one, so an accepted date must also come back
    // unchanged.
    if (c.log) {
      EXPECT_EQ(adifDateFromLog(*c.log), c.adif) << *c.log;
    }
  }
  // The way back is just as strict: two digits for each part, hyphens between them, and a day that
  // exists. "1-2-25" is refused rather than padded with zeros.
  for (const char* notADate : {"?", "", "1-2-25", "13-01-25", "02-30-25", "01/02/25", "01-02-2025"})
    EXPECT_EQ(adifDateFromLog(notADate), std::nullopt) << notADate;
}

// Seconds are cut off and not rounded, so 235959 gives 23:59. They are still checked: 123460 is
// refused for its 60 seconds, although they would never reach the log.
TEST(AdifTimes, HoursAndMinutesWithSecondsDropped) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"0000", "00:00"}, {"2359", "23:59"}, {"235959", "23:59"}, {"2400", std::nullopt},
      {"1260", std::nullopt}, {"123", std::nullopt}, {"123460", std::nullopt}, {"12:34", std::nullopt}};
  for (const auto& [adif, log] : cases) EXPECT_EQ(logTimeFromAdif(adif), log) << adif;
  EXPECT_EQ(adifTimeFromLog("07:05"), "0705");
  // A time without its leading zero or its colon is refused, not repaired, and 24:00 is not taken
  // as midnight.
  for (const char* notATime : {"?", "", "7:05", "24:00", "12:60", "1205"}) EXPECT_EQ(adifTimeFromLog(notATime), std::nullopt);
}

// Each field is followed by a blank that its length does not count. MODE is CW in every expected
// text, because the eight items of a log record include no mode.
TEST(AdifWriter, OneRecordByteForByte) {
  LogRecord record{"W1AW", "HIRAM", "NEWINGTON", "CT", "01-02-25", "10:00", "599", "FIRST QSO"};
  EXPECT_EQ(adifRecordText(record),
            "<CALL:4>W1AW <QSO_DATE:8>20250102 <TIME_ON:4>1000 <MODE:2>CW <NAME:5>HIRAM <QTH:9>NEWINGTON "
            "<STATE:2>CT <RST_SENT:3>599 <COMMENT:9>FIRST QSO <EOR>\r\n");
  // Items that are "?" are left out, except that an unknown date or time is kept as plain text in
  // APP_TAVRIN_DATE and APP_TAVRIN_TIME, from which the mapping can restore it. The log's HW goes
  // out as HI.
  LogRecord dx{"KH6AA", "?", "?", "HW", "?", "?", "?", "?"};
  EXPECT_EQ(adifRecordText(dx), "<CALL:5>KH6AA <APP_TAVRIN_DATE:1>? <APP_TAVRIN_TIME:1>? <MODE:2>CW <STATE:2>HI <EOR>\r\n");
  // The log's STATE as the place it names.
  const std::pair<const char*, const char*> places[] = {
      {"OH", "<STATE:2>OH "},          {"HW", "<STATE:2>HI "},           {"", "<STATE:0> "},
      {"?", ""},                       {"ENGLAND", "<COUNTRY:7>ENGLAND "}, {"UK", "<COUNTRY:2>UK "},
      {"ON", "<COUNTRY:2>ON "},        {"DXCC 999", "<DXCC:3>999 "},
  };
  // State codes go out as STATE and other names as COUNTRY, even names of two letters: UK and ON
  // are no states here. "DXCC 999" turns back into a bare number. An empty state is written with
  // length 0 while "?" writes nothing, so the two stay apart when they are read back.
  for (const auto& [state, field] : places) {
    LogRecord placed{"W1AW", "?", "?", state, "01-02-25", "10:00", "?", "?"};
    EXPECT_EQ(adifRecordText(placed),
              std::string("<CALL:4>W1AW <QSO_DATE:8>20250102 <TIME_ON:4>1000 <MODE:2>CW ") + field + "<EOR>\r\n")
        << state;
  }
  EXPECT_EQ(adifHeaderText().front(), 'C');  // text first: the file has a header
  EXPECT_NE(adifHeaderText().find("<PROGRAMID:6>TAVRIN"), std::string::npos);
  EXPECT_NE(adifHeaderText().find("<ADIF_VER:5>3.1.4"), std::string::npos);
  // The length is worked out from TAVRIN_VERSION, so the check still holds when the version text
  // grows or shrinks.
  EXPECT_NE(adifHeaderText().find(std::string("<PROGRAMVERSION:") + std::to_string(std::string(TAVRIN_VERSION).size()) +
                                  ">" + TAVRIN_VERSION),
            std::string::npos);
}

// adif is given without its <EOR>, which the test appends. Where problem is not empty, expected is
// just {} and is not compared.
struct MapCase {
  const char* what;
  std::string adif;
  LogRecord expected;
  std::string problem;
  size_t kept;     // fields the eight do not hold, kept beside them
  int dropped = 0; // fields given again
};

TEST(AdifMapping, ContactsAsTheLogHoldsThem) {
  // The lower case and the 59 seconds are there to be changed: the record must show W1AW and
  // 10:00. All three fields go into the record, so kept counts only fields that a case adds.
  const std::string base = "<CALL:4>w1aw<QSO_DATE:8>20250102<TIME_ON:6>100059";
  // Several fields can name the place, and the cases fix which one wins. An entity number outside
  // the states comes first: UK with DXCC 279 gives SCOTLAND, and 999 gives "DXCC 999" even beside
  // OH. Next comes a country outside the states, so UK beside NY stays UK. Only then does STATE
  // count, as a code or spelled out, so TEXAS gives TX. ON alone gives "?", because it is not in
  // the table and no country says more. A field that loses is counted in kept.
  const MapCase cases[] = {
      {"the least a contact needs", base, {"W1AW", "?", "?", "?", "01-02-25", "10:00", "?", "?"}, "", 0},
      {"every field the log holds",
       base + "<NAME:5>hiram<QTH:9>Newington<STATE:2>ct<RST_SENT:3>599<RST_RCVD:3>579<COMMENT:5>hello<MODE:2>cw",
       {"W1AW", "HIRAM", "NEWINGTON", "CT", "01-02-25", "10:00", "599", "HELLO"}, "", 2},
      {"Hawaii's HI is the log's HW", base + "<STATE:2>HI", {"W1AW", "?", "?", "HW", "01-02-25", "10:00", "?", "?"}, "", 0},
      {"a US state beside its country", base + "<STATE:2>OH<COUNTRY:24>United States of America<DXCC:3>291",
       {"W1AW", "?", "?", "OH", "01-02-25", "10:00", "?", "?"}, "", 2},
      {"a country outside the states", base + "<STATE:2>ON<COUNTRY:6>Canada<DXCC:1>1",
       {"W1AW", "?", "?", "CANADA", "01-02-25", "10:00", "?", "?"}, "", 2},
      {"a subdivision and an entity outside the states", base + "<STATE:3>NSW<DXCC:3>150",
       {"W1AW", "?", "?", "AUSTRALIA", "01-02-25", "10:00", "?", "?"}, "", 1},
      {"a Canadian province with DXCC 1 and no country", base + "<DXCC:1>1<STATE:2>ON",
       {"W1AW", "?", "?", "CANADA", "01-02-25", "10:00", "?", "?"}, "", 1},
      {"a two-letter country", base + "<COUNTRY:2>UK", {"W1AW", "?", "?", "UK", "01-02-25", "10:00", "?", "?"}, "", 0},
      {"a two-letter country beside a state code", base + "<COUNTRY:2>UK<STATE:2>NY",
       {"W1AW", "?", "?", "UK", "01-02-25", "10:00", "?", "?"}, "", 1},
      {"a two-letter country with its entity", base + "<COUNTRY:2>UK<DXCC:3>279",
       {"W1AW", "?", "?", "SCOTLAND", "01-02-25", "10:00", "?", "?"}, "", 1},
      {"a two-letter country with an entity of the states", base + "<COUNTRY:2>xy<DXCC:3>291",
       {"W1AW", "?", "?", "XY", "01-02-25", "10:00", "?", "?"}, "", 1},
      {"an entity of no current number", base + "<DXCC:3>999<STATE:2>OH",
       {"W1AW", "?", "?", "DXCC 999", "01-02-25", "10:00", "?", "?"}, "", 1},
      {"a state spelled out", base + "<STATE:5>TEXAS", {"W1AW", "?", "?", "TX", "01-02-25", "10:00", "?", "?"}, "", 0},
      {"a state spelled out in mixed case", base + "<STATE:13>New Hampshire<COUNTRY:3>USA",
       {"W1AW", "?", "?", "NH", "01-02-25", "10:00", "?", "?"}, "", 1},
      {"a code outside the table, no country", base + "<STATE:2>ON",
       {"W1AW", "?", "?", "?", "01-02-25", "10:00", "?", "?"}, "", 1},
      {"Alaska as the country, no state", base + "<COUNTRY:6>Alaska",
       {"W1AW", "?", "?", "AK", "01-02-25", "10:00", "?", "?"}, "", 0},
      {"Hawaii's entity, no state", base + "<DXCC:3>110", {"W1AW", "?", "?", "HW", "01-02-25", "10:00", "?", "?"}, "", 0},
      {"the United States without a state", base + "<COUNTRY:13>United States",
       {"W1AW", "?", "?", "?", "01-02-25", "10:00", "?", "?"}, "", 1},
      {"notes when there is no comment", base + "<NOTES:4>long", {"W1AW", "?", "?", "?", "01-02-25", "10:00", "?", "LONG"}, "", 0},
      {"another mode and unknown fields are kept beside", base + "<MODE:3>SSB<BAND:3>20m<APP_X_Y:1>z",
       {"W1AW", "?", "?", "?", "01-02-25", "10:00", "?", "?"}, "", 3},
      {"a repeated field is dropped", base + "<NAME:3>BOB<NAME:3>JIM", {"W1AW", "BOB", "?", "?", "01-02-25", "10:00", "?", "?"}, "", 0, 1},
      {"the log's own date and time", "<CALL:2>K1<APP_TAVRIN_DATE:3>1-2<APP_TAVRIN_TIME:1>?",
       {"K1", "?", "?", "?", "1-2", "?", "?", "?"}, "", 0},
      // Every value as typed text is: nothing that breaks a log.dat record.
      {"a line break and an escape in the log's own date and time",
       "<CALL:2>K1<APP_TAVRIN_DATE:12>12-24-26\r\n\x1b[" "<APP_TAVRIN_TIME:7>10:\r\n15",
       {"K1", "?", "?", "?", "12-24-26 [", "10: 15", "?", "?"}, "", 0},
      {"control bytes and line breaks in text", base + "<NAME:8>bo\x07" "b\r\njr<COMMENT:6>a\tb\x7f" "c\n",
       {"W1AW", "BOB JR", "?", "?", "01-02-25", "10:00", "?", "A BC"}, "", 0},
      {"letters beyond ASCII", base + "<NAME:5>J\xC3\xB6rg<QTH:8>M\xC3\xBCnchen<COMMENT:9>caf\xC3\xA9 \xE2\x98\x95",
       {"W1AW", "JORG", "MUNCHEN", "?", "01-02-25", "10:00", "?", "CAFE ?"}, "", 0},
      {"an application field is cleaned too", "<CALL:2>K1<QSO_DATE:8>20250102<APP_TAVRIN_TIME:6>\"10:15",
       {"K1", "?", "?", "?", "01-02-25", "\"10:15", "?", "?"}, "", 0},
      {"no call", "<QSO_DATE:8>20250102<TIME_ON:4>1000", {}, "no CALL", 0},
      {"a blank call", "<CALL:2>  <QSO_DATE:8>20250102<TIME_ON:4>1000", {}, "no CALL", 0},
      {"a call of control bytes only", "<CALL:2>\r\n<QSO_DATE:8>20250102<TIME_ON:4>1000", {}, "no CALL", 0},
      {"no date", "<CALL:2>K1<TIME_ON:4>1000", {}, "no QSO_DATE", 0},
      {"no time", "<CALL:2>K1<QSO_DATE:8>20250102", {}, "no TIME_ON", 0},
      {"a date before the log's years", "<CALL:2>K1<QSO_DATE:8>19491231<TIME_ON:4>1000", {},
       "QSO_DATE 19491231 lies outside the log's years 1950 to 2049", 0},
      {"no date at all", "<CALL:2>K1<QSO_DATE:8>2025-1-2<TIME_ON:4>1000", {}, "QSO_DATE 2025-1-2 is no date", 0},
      {"no time at all", "<CALL:2>K1<QSO_DATE:8>20250102<TIME_ON:4>2500", {}, "TIME_ON 2500 is no time", 0},
  };
  for (const MapCase& c : cases) {
    std::vector<AdifRecord> records = readAdif(c.adif + "<EOR>");
    ASSERT_EQ(records.size(), 1u) << c.what;
    AdifContact contact = logRecordFromAdif(records[0]);
    EXPECT_EQ(contact.problem, c.problem) << c.what;
    // A rejected record is judged by its problem text alone.
    if (c.problem.empty()) {
      EXPECT_EQ(contact.record, c.expected) << c.what;
      // carried stands for the fields whose values went into the eight items, and the rest are
      // kept. In "every field the log holds" ten fields come in and eight are carried, which
      // leaves RST_RCVD and MODE, so kept is 2.
      EXPECT_EQ(records[0].fields.size() - contact.carried.size(), c.kept) << c.what;
      EXPECT_EQ(contact.droppedFields, c.dropped) << c.what;
      // Written and read back, the record is eight fields, as the log's reader takes them.
      TempFolder folder;
      // The record is written twice because a line break left inside a value would give the first
      // copy more than eight lines and shift the second. Reading exactly two records and comparing
      // the second one catches both effects.
      folder.write("log.dat", recordText(contact.record) + recordText(contact.record));
      std::vector<LogRecord> back = readAllRecords(folder.path() / "log.dat");
      ASSERT_EQ(back.size(), 2u) << c.what;
      EXPECT_EQ(back[1], storableRecord(contact.record)) << c.what;
    }
  }
}

// log.dat -> ADIF -> log.dat, through the files and the command's own code.
TEST(AdifRoundTrip, TheLogComesBackRecordForRecord) {
  // The values are picked for what can go wrong on the way: commas and quotes, empty items as
  // against "?", both ends of the year window, ON as a place that is no state, and dates and times
  // that ADIF's own fields cannot hold. Only the last two contacts are expected to come back
  // changed.
  const std::vector<LogRecord> contacts = {
      {"W1AW", "HIRAM", "NEWINGTON", "CT", "01-02-25", "10:00", "599", "FIRST QSO"},
      {"K2ABC", "BOB, JR", "NEW YORK, NY", "NY", "02-03-24", "23:59", "579", "COMMA, HERE"},
      {"N3Q", "SAYS \"HI\"", "'QUOTED'", "PA", "03-04-23", "00:00", "5\"9", "\"LEADING QUOTE"},
      {"K4E", "", "", "", "04-05-22", "01:01", "", ""},
      {"K5Q", "?", "?", "?", "05-06-21", "02:02", "?", "?"},
      {"KH6AA", "KAI", "HONOLULU", "HW", "06-07-20", "03:03", "589", "ALOHA"},
      {"G3XYZ", "NIGEL", "LEEDS", "ENGLAND", "07-08-19", "04:04", "559", "DX"},
      {"JA1AAA", "KENJI", "TOKYO", "JAPAN", "08-09-18", "05:05", "449", "?"},
      {"W6OLD", "ART", "FRESNO", "CA", "01-01-50", "06:06", "339", "OLDEST YEAR OF THE WINDOW"},
      {"W7NEW", "EVE", "BOISE", "ID", "12-31-49", "07:07", "599", "NEWEST YEAR OF THE WINDOW"},
      {"VE3ODD", "DAN", "OTTAWA", "ON", "?", "?", "599", "NO DATE OR TIME"},
      {"W8TYPED", "ED", "AKRON", "OH", "1-2-3", "8 PM", "599", "TYPED AS IT CAME"},
      {"DL1XYZ", "J\xC3\xB6RG", "M\xC3\x9CNCHEN", "GERMANY", "09-10-17", "08:08", "599", "LINE\r\nBREAK"},
      {"  W9PAD ", " PAD", "PAD ", "WI", "10-11-16", "09:09", "599", "TAB\tINSIDE"},
  };
  TempFolder from, to;
  // Without contacts this is the header record alone, which is record 0 in the comparison at the
  // end.
  std::string original = logBytes({});
  for (const LogRecord& r : contacts) original += recordText(r);
  from.write("log.dat", original);

  RecordReader log = openForReading(from.path() / "log.dat");
  AdifExport exported = exportAdif(log, from.path() / "log.adi");
  ASSERT_EQ(exported.failure, "");
  // The header record is not exported as a contact, so this count is one less than the number of
  // records in log.dat.
  EXPECT_EQ(exported.contacts, contacts.size());

  // The target folder has no log.dat yet, so the import has to create it with its header record.
  // Without that, the record counts and record 0 would differ below.
  AdifImport imported = importAdif(to.path() / "log.dat", from.path() / "log.adi");
  ASSERT_EQ(imported.failure, "");
  EXPECT_EQ(imported.added, contacts.size());
  EXPECT_EQ(imported.rejected, 0u);
  // A writer that named the same field twice in one record would show here.
  EXPECT_EQ(imported.droppedFields, 0);
  // The expected records are read from the original log and not taken from contacts. Whatever
  // writing and reading log.dat changes is then the same on both sides, and only the way through
  // ADIF is tested.
  std::vector<LogRecord> before = readAllRecords(from.path() / "log.dat");
  std::vector<LogRecord> after = readAllRecords(to.path() / "log.dat");
  ASSERT_EQ(after.size(), before.size());
  // A call and a text are taken without blanks around them, and in ASCII
  // without line breaks or tabs, as typed text is.
  before.back().call = "W9PAD";
  before.back().name = before.back().city = "PAD";
  before.back().notes = "TAB INSIDE";
  // Record 0 is the header, so DL1XYZ, at index 12 of contacts, is record 13 here. Its accented
  // letters become plain ones, and the two bytes of its line break become a single blank.
  before[13].name = "JORG";
  before[13].city = "MUNCHEN";
  before[13].notes = "LINE BREAK";
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << "record " << i;
}

}  // namespace
}  // namespace tavrin
