// The real program writes its log as ADIF from the log menu and from the
// command line; a small strict ADIF reader of the test's own reads it back.

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "core/config.h"
#include "support/program_run.h"
#include "support/terminal_session.h"

namespace tavrin::testing {
namespace {

// Runs the built program against logs planted in temporary folders and checks the ADIF it writes,
// once through the on-screen log menu and once through the command line. Both tests start from the
// same header and three contacts, pass the exported text through a strict reader and compare the
// resulting maps with one shared set of expectations. The command-line test then imports the
// export into an empty folder and expects the original log back byte for byte, so the two
// conversions must undo each other.
const std::string kHeader = "CALL\r\nNAME\r\nCITY\r\nSTATE\r\nDATE\r\nTIME\r\nREPORT\r\nNOTES\r\n";

using AdifFields = std::map<std::string, std::string>;

// A strict reader of the tagged form: a header of text ended by <EOH>, then
// records of <NAME:LENGTH>DATA fields ended by <EOR>, with nothing but blanks
// and line ends between them.  Any departure fails the test.
struct StrictAdif {
  AdifFields header;
  std::vector<AdifFields> records;
};

// Walks the text once with `at` on the next unread byte. Damage that loses the reader's place
// returns early with what was read so far; other departures are recorded and reading goes on, so
// one run can show several.
StrictAdif readStrictly(const std::string& text) {
  StrictAdif file;
  size_t at = 0;
  if (text.empty() || text[0] == '<') {
    ADD_FAILURE() << "no header text";
    return file;
  }
  // If no tag follows, `at` becomes npos, the loop is skipped and the missing <EOH> is reported
  // below.
  at = text.find('<');
  AdifFields* fields = &file.header;
  AdifFields record;
  bool inHeader = true;
  while (at < text.size()) {
    char c = text[at];
    if (c == ' ' || c == '\r' || c == '\n') {
      ++at;
      continue;
    }
    if (c != '<') {
      ADD_FAILURE() << "text between fields at byte " << at;
      return file;
    }
    size_t close = text.find('>', at);
    if (close == std::string::npos) {
      ADD_FAILURE() << "a tag without its end at byte " << at;
      return file;
    }
    std::string tag = text.substr(at + 1, close - at - 1);
    at = close + 1;
    // The match is exact: a lower-case <eoh> would fall through to the colon check and fail there.
    if (tag == "EOH") {
      if (!inHeader) ADD_FAILURE() << "a second <EOH>";
      inHeader = false;
      // From here fields land in `record`. It is copied out and cleared at each <EOR>, so this
      // pointer stays good for the following records.
      fields = &record;
      continue;
    }
    if (tag == "EOR") {
      if (inHeader) ADD_FAILURE() << "<EOR> in the header";
      file.records.push_back(record);
      record.clear();
      continue;
    }
    size_t colon = tag.find(':');
    if (colon == std::string::npos || colon == 0) {
      ADD_FAILURE() << "a tag that is no field: <" << tag << ">";
      return file;
    }
    std::string name = tag.substr(0, colon), length = tag.substr(colon + 1);
    for (char n : name)
      if (!std::isupper(static_cast<unsigned char>(n)) && !std::isdigit(static_cast<unsigned char>(n)) && n != '_')
        ADD_FAILURE() << "field name " << name;
    // Digits only, so a tag with a type such as <QSO_DATE:8:D> is refused, its length being "8:D",
    // and stoul never meets text it can't convert.
    if (length.empty() || length.find_first_not_of("0123456789") != std::string::npos) {
      ADD_FAILURE() << "length of " << name << ": " << length;
      return file;
    }
    size_t count = std::stoul(length);
    // The length is counted in bytes from just after the '>': in <CALL:4>W1AW the data starts at 8
    // and ends at 12. Without this check substr would quietly shorten data that runs past the end.
    if (at + count > text.size()) {
      ADD_FAILURE() << name << " runs past the end";
      return file;
    }
    if (fields->count(name)) ADD_FAILURE() << name << " given twice";
    (*fields)[name] = text.substr(at, count);
    at += count;
  }
  if (inHeader) ADD_FAILURE() << "no <EOH>";
  if (!record.empty()) ADD_FAILURE() << "a last record without <EOR>";
  return file;
}

// Eight lines a contact, in the header's order. Between them they hold a quoted comma, unknown
// values as "?", the state code HW, a country in the state's place, and years on both sides of the
// century.
const std::string kContacts =
    "W1AW\r\nHIRAM\r\nNEWINGTON\r\nCT\r\n01-02-25\r\n10:00\r\n599\r\n\"FIRST, AT LAST\"\r\n"
    "KH6AA\r\nKAI\r\nHONOLULU\r\nHW\r\n12-31-99\r\n23:59\r\n?\r\n?\r\n"
    "G3XYZ\r\nNIGEL\r\nLEEDS\r\nENGLAND\r\n06-07-49\r\n04:05\r\n559\r\nDX\r\n";

void expectTheContacts(const StrictAdif& adif) {
  EXPECT_EQ(adif.header.at("ADIF_VER"), "3.1.4");
  EXPECT_EQ(adif.header.at("PROGRAMID"), "TAVRIN");
  EXPECT_EQ(adif.header.at("PROGRAMVERSION"), TAVRIN_VERSION);
  ASSERT_EQ(adif.records.size(), 3u);
  // Whole maps are compared, so an unexpected extra field fails too. The date turns from
  // month-day-year into 20250102, and the quotes around the note are gone.
  EXPECT_EQ(adif.records[0], (AdifFields{{"CALL", "W1AW"},
                                         {"QSO_DATE", "20250102"},
                                         {"TIME_ON", "1000"},
                                         {"MODE", "CW"},
                                         {"NAME", "HIRAM"},
                                         {"QTH", "NEWINGTON"},
                                         {"STATE", "CT"},
                                         {"RST_SENT", "599"},
                                         {"COMMENT", "FIRST, AT LAST"}}));
  // The "?" report and notes give no field at all, and HW comes out as HI.
  EXPECT_EQ(adif.records[1], (AdifFields{{"CALL", "KH6AA"},
                                         {"QSO_DATE", "19991231"},
                                         {"TIME_ON", "2359"},
                                         {"MODE", "CW"},
                                         {"NAME", "KAI"},
                                         {"QTH", "HONOLULU"},
                                         {"STATE", "HI"}}));
  EXPECT_EQ(adif.records[2].at("COUNTRY"), "ENGLAND");
  // Year 49 is read as 2049, while 99 above is 1999.
  EXPECT_EQ(adif.records[2].at("QSO_DATE"), "20490607");
  EXPECT_EQ(adif.records[2].count("STATE"), 0u);
}

TEST(AdifEndToEnd, PrintLogWritesLogAdi) {
  TerminalSession session;
  StationConfig config;
  config.loopsPerSecond = 1000000;  // measured already: no calibration
  session.folder().write("cw.dat", configFileText(config));
  session.folder().write("log.dat", kHeader + kContacts);
  session.start();
  ASSERT_TRUE(session.waitForText("Working: NONE"));
  // From the Working block, up four times reaches OPTIONS.
  for (const char* key : {"Up", "Up", "Up", "Up"}) session.pressKey(key);
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText("MISCELLANEOUS OPTIONS")) << session.screenText();
  session.sendKeys("l");
  ASSERT_TRUE(session.waitForText("6 - Print Log"));
  session.sendKeys("6");
  ASSERT_TRUE(session.waitForText("3 contacts written in ADIF to")) << session.screenText();
  std::string screen = session.screenText();
  EXPECT_NE(screen.find("PRINT LOG"), std::string::npos);
  EXPECT_NE(screen.find("log.adi"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Hit any key to exit...."), std::string::npos);
  // Read only after the screen has reported the count, since the program runs alongside the test.
  expectTheContacts(readStrictly(session.folder().read("log.adi")));
  EXPECT_EQ(session.folder().read("log.dat"), kHeader + kContacts);

  session.sendKeys("x");
  ASSERT_TRUE(session.waitForText("LOG SEARCH OPTIONS:"));
}

TEST(AdifEndToEnd, CommandLineExportThenImportElsewhere) {
  TempFolder station, fresh;
  station.write("log.dat", kHeader + kContacts);
  std::string output;
  ASSERT_EQ(runProgram(station.path(), "--export-adif", output), 0) << output;
  EXPECT_EQ(output, "Wrote 3 contacts to log.adi; 3 contacts have no band: upload services will refuse them\n");
  expectTheContacts(readStrictly(station.read("log.adi")));

  std::string source = (station.path() / "log.adi").string();
  ASSERT_EQ(runProgram(fresh.path(), "--import-adif '" + source + "'", output), 0) << output;
  // The three extra fields are the MODE of each contact, which has no line among the eight.
  EXPECT_EQ(output, "Imported " + source +
                        " into log.dat: 3 contacts added, 0 already present, 0 rejected, 3 fields beyond the eight "
                        "kept in log.more\n");
  // The import has to put back HW, the "?" marks, the quotes and the header lines, as this folder
  // began without a log.
  EXPECT_EQ(fresh.read("log.dat"), kHeader + kContacts);

  EXPECT_EQ(runProgram(fresh.path(), "--import-adif missing.adi", output), 1);
  EXPECT_EQ(output, "tavrin: missing.adi could not be opened (No such file or directory)\n");
}

}  // namespace
}  // namespace tavrin::testing
