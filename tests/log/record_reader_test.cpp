// The field and record rules of log.dat and temp.dat, over small fixture files.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "log/log_file.h"
#include "log_fixture.h"

namespace tavrin {
namespace {

using testing::TempFolder;
using namespace std::string_literals;

// Reads and writes small files in a temporary folder and compares the outcome with values spelled
// out by hand. One table of byte strings feeds three parameterized tests: field by field through
// the buffered reader, the same through a stdio stream, and as whole records with several buffer
// sizes, so the three ways of reading must agree on each row. The loops ask hasDataLeft before
// each read, and its answer is what ends them. The later tests write with appendLogRecord and read
// back, expecting the storable form of a value where the format cannot hold it unchanged.
struct FieldCase {
  // Also gives the test its name, with everything but letters and digits turned into underscores,
  // so two rows must differ in more than punctuation.
  const char* what;
  std::string bytes;
  // Exactly the fields up to the end of the file, without the empty ones that fill up a last
  // record.
  std::vector<std::string> fields;
};

// Neighbouring rows pin down rules that are easy to confuse. In "A\rB" the carriage return ends a
// field and gives A and B, but in "AB\n\rCD" it follows a lone line feed and is dropped, which
// gives the single field ABCD. The row with NULs needs the s suffix, as a plain literal would be
// cut at its first NUL.
const std::vector<FieldCase> kFieldCases = {
    {"plain lines", "W1AW\r\nJOHN\r\n", {"W1AW", "JOHN"}},
    {"quoted field keeps commas and line breaks", "\"A, B\r\nC\"\r\nNEXT\r\n", {"A, B\r\nC", "NEXT"}},
    {"blanks after the closing quote, then a comma", "\"X\"   ,Y\r\n", {"X", "Y"}},
    {"a character after the closing quote begins the next field", "\"X\"Y\r\n", {"X", "Y"}},
    {"quoted field keeps its blanks", "\"  X  \"\r\n", {"  X  "}},
    {"blank-only line is an empty field", "   \r\nB\r\n", {"", "B"}},
    {"empty lines", "\r\n\r\n", {"", ""}},
    {"a comma splits a field", "ONE,TWO\r\n", {"ONE", "TWO"}},
    {"lone line feeds end nothing", "AB\nCD\nEF\r\n", {"ABCDEF"}},
    {"file of lone line feeds", "AB\nCD\n", {"ABCD"}},
    {"carriage return right after a lone line feed is dropped", "AB\n\rCD\r\n", {"ABCD"}},
    {"NULs are dropped", "A\0B\0\r\n"s, {"AB"}},
    {"leading blanks, tabs and line feeds skipped, trailing blanks removed", " \t\n X Y  \r\n", {"X Y"}},
    {"a tab inside stays", "A\tB\t\r\n", {"A\tB\t"}},
    {"carriage return without line feed", "A\rB\r\n", {"A", "B"}},
    {"end of file inside a plain field", "ABC", {"ABC"}},
    {"end of file inside a quoted field", "\"ABC", {"ABC"}},
    {"end of file after a lone line feed", "ABC\n", {"ABC"}},
    {"empty file", "", {}},
    {"bytes beyond ASCII pass through", "\xC3\x84RE\r\n", {"\xC3\x84RE"}},
};

// Opened in binary mode so that CR LF pairs reach the reader untouched. The stream test closes the
// file itself; the other callers hand it to a RecordReader and do not close it.
std::FILE* openFixture(const TempFolder& folder, const std::string& bytes) {
  folder.write("fixture.dat", bytes);
  return std::fopen((folder.path() / "fixture.dat").c_str(), "rb");
}

class FieldRules : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldRules, BufferedReaderReadsTheFields) {
  TempFolder folder;
  RecordReader reader(openFixture(folder, GetParam().bytes));
  std::vector<std::string> fields;
  while (hasDataLeft(reader)) fields.push_back(readField(reader));
  EXPECT_EQ(fields, GetParam().fields);
}

// The generated-file tests take the stream reader as their reference, so this test ties that
// reference to results written by hand.
TEST_P(FieldRules, StreamReaderReadsTheSameFields) {
  TempFolder folder;
  std::FILE* file = openFixture(folder, GetParam().bytes);
  std::vector<std::string> fields;
  while (hasDataLeft(file)) fields.push_back(readField(file));
  std::fclose(file);
  EXPECT_EQ(fields, GetParam().fields);
}

// Whole records read straight from the buffer, the buffer as small as one
// byte: the same fields in order, the last record filled up with empty ones.
TEST_P(FieldRules, RecordsGiveTheSameFieldsWhateverTheBuffer) {
  // Records come in eights: the two fields W1AW and JOHN grow to eight with six empty ones. The
  // empty file stays at no fields, since it must not give even one record.
  std::vector<std::string> expected = GetParam().fields;
  while (expected.size() % 8 != 0) expected.emplace_back();
  // With one or three bytes, even a short line crosses the end of the buffer, so values have to be
  // put together over several reads.
  for (size_t blockSize : {size_t{1}, size_t{3}, size_t{8}, RecordReader::kDefaultBlock}) {
    TempFolder folder;
    RecordReader reader(openFixture(folder, GetParam().bytes), blockSize);
    std::vector<std::string> fields;
    LogRecordView view;
    while (hasDataLeft(reader)) {
      reader.readRecord(view);
      // The fields are copied into strings before the next readRecord, because the same view is
      // filled again on each turn.
      for (std::string_view field : {view.call, view.name, view.city, view.state, view.date, view.time, view.report, view.notes})
        fields.emplace_back(field);
    }
    EXPECT_EQ(fields, expected) << "buffer of " << blockSize << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FieldRules, ::testing::ValuesIn(kFieldCases),
                         [](const ::testing::TestParamInfo<FieldCase>& info) {
                           std::string name;
                           // googletest takes only letters, digits and underscores in these names,
                           // so "a comma splits a field" becomes a_comma_splits_a_field. The cast
                           // is needed because isalnum is undefined for negative char values.
                           for (const char* p = info.param.what; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// Ten lines make one whole record and two fields of a second. The six missing fields come back
// empty, and hasDataLeft must then end the loop instead of offering a third record.
TEST(RecordReader, FileEndingInsideARecordGivesEmptyFieldsAndEnds) {
  TempFolder folder;
  RecordReader reader(openFixture(folder, "CALL\r\nNAME\r\nCITY\r\nSTATE\r\nDATE\r\nTIME\r\nREPORT\r\nNOTES\r\nW1AW\r\nJOHN\r\n"));
  std::vector<LogRecord> records;
  while (hasDataLeft(reader)) records.push_back(readLogRecord(reader));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], headerRecord());
  EXPECT_EQ(records[1], (LogRecord{"W1AW", "JOHN", "", "", "", "", "", ""}));
}

// The reader counts fields, not lines. X,Y fills both city and state, so S lands in the date and R
// in the notes, and the eighth line, N, is left over to become the call of the next record.
TEST(RecordReader, CommaInAValueTakesTheRestOneFieldOutOfStep) {
  TempFolder folder;
  RecordReader reader(openFixture(folder, "A\r\nB\r\nX,Y\r\nS\r\nD\r\nT\r\nR\r\nN\r\nNEXT\r\n"));
  LogRecord first = readLogRecord(reader);
  EXPECT_EQ(first, (LogRecord{"A", "B", "X", "Y", "S", "D", "T", "R"}));
  LogRecord second = readLogRecord(reader);
  EXPECT_EQ(second.call, "N");
  EXPECT_EQ(second.name, "NEXT");
}

// Reading across the reader's block boundaries: many records, fields of many lengths.
TEST(RecordReader, LargeFileReadsBackWhole) {
  TempFolder folder;
  std::vector<LogRecord> written;
  std::FILE* out = std::fopen((folder.path() / "big.dat").c_str(), "wb");
  for (int i = 0; i < 40000; ++i) {
    // Name lengths run from 0 to 36 and start again, which shifts where records meet the block
    // boundaries. Every third state has a comma and every fifth note begins with a double quote,
    // so quoted fields are mixed in with bare ones.
    LogRecord r{testing::numbered("K", i), std::string(i % 37, 'N'), testing::numbered("CITY ", i), i % 3 ? "OH" : "A,B",
                "01-02-26", "12:34", testing::numbered("5", i), i % 5 ? "NOTES" : "\"QUOTED\""};
    ASSERT_TRUE(appendLogRecord(out, r));
    // The notes "QUOTED" come back with apostrophes in place of the double quotes, so the expected
    // record is the storable form and not r itself.
    written.push_back(storableRecord(r));
  }
  std::fclose(out);
  std::vector<LogRecord> read = readAllRecords(folder.path() / "big.dat");
  // Checked before the loop, which indexes both lists by the size of one.
  ASSERT_EQ(read.size(), written.size());
  for (size_t i = 0; i < read.size(); ++i) ASSERT_EQ(read[i], written[i]) << "record " << i;
}

TEST(AppendLogRecord, PlainValuesAreWrittenAsBareLines) {
  TempFolder folder;
  std::FILE* out = std::fopen((folder.path() / "log.dat").c_str(), "ab");
  // A double quote that is not the first character needs no quoting, so MID"QUOTE goes out bare
  // and unchanged.
  ASSERT_TRUE(appendLogRecord(out, {"W1AW", "?", "?", "?", "01-02-26", "12:34", "?", "MID\"QUOTE"}));
  std::fclose(out);
  EXPECT_EQ(folder.read("log.dat"), "W1AW\r\n?\r\n?\r\n?\r\n01-02-26\r\n12:34\r\n?\r\nMID\"QUOTE\r\n");
}

struct RoundTripCase {
  std::string value;
  std::string readsBack;
};

TEST(AppendLogRecord, EveryValueReadsBackAsStored) {
  const std::vector<RoundTripCase> cases = {
      {"", ""},
      {"?", "?"},
      {"W1AW", "W1AW"},
      {"MID\"QUOTE", "MID\"QUOTE"},
      {"A,B", "A,B"},
      {"  LEADING", "  LEADING"},
      {"TRAILING  ", "TRAILING  "},
      {"\tTAB", "\tTAB"},
      {"LINE\r\nBREAK", "LINE\r\nBREAK"},
      {"LONE\nFEED", "LONE\nFEED"},
      {"NUL\0INSIDE"s, "NUL\0INSIDE"s},
      // A double quote in a value that must be quoted cannot be held by the
      // format: it becomes an apostrophe.
      {"\"FIRST", "'FIRST"},
      {"A,\"B\"", "A,'B'"},
  };
  TempFolder folder;
  std::FILE* out = std::fopen((folder.path() / "temp.dat").c_str(), "ab");
  // The value stands in both the first and the last field. If its end were misread, the fields
  // after it would shift, which the check on the name below would show.
  for (const RoundTripCase& c : cases) ASSERT_TRUE(appendLogRecord(out, {c.value, "N", "C", "S", "D", "T", "R", c.value}));
  std::fclose(out);
  std::vector<LogRecord> read = readAllRecords(folder.path() / "temp.dat");
  ASSERT_EQ(read.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(read[i].call, cases[i].readsBack) << "case " << i;
    EXPECT_EQ(read[i].notes, cases[i].readsBack) << "case " << i;
    EXPECT_EQ(read[i].name, "N") << "case " << i;
    // storableValue must foretell, without any file, what a write followed by a read gives.
    EXPECT_EQ(storableValue(cases[i].value), cases[i].readsBack) << "case " << i;
  }
}

}  // namespace
}  // namespace tavrin
