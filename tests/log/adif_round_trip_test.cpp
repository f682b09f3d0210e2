// ADIF -> log -> ADIF: files written the ways other loggers write them come
// back out of the log with the same fields and values, record for record;
// and what the export writes of a captured and of an imported contact.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "core/station.h"
#include "log/adif_exchange.h"
#include "log/adif_file.h"
#include "log/capture.h"
#include "log/companion_file.h"
#include "log_fixture.h"

namespace tavrin {
namespace {

using namespace tavrin::testing;
using Fields = std::vector<std::pair<std::string, std::string>>;

// How a logger writes its file.
struct Style {
  const char* name;
  std::string header;       // "" for none
  // Applies to the tag names alone; values keep their case.
  bool lowerCaseNames;      // <call:5> rather than <CALL:5>
  bool typed;               // <CALL:5:S>
  // Stands outside the announced length, so a reader has to skip it and not take it into the
  // value.
  std::string between;      // what goes between fields
  std::string endOfRecord;  // "<EOR>\r\n", "<eor>\n", ...
  std::vector<Fields> records;
};

std::string lower(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, which a signed char gives for bytes beyond ASCII.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Writes the records just as the style describes. With lower-case names CALL comes out as
// "<call:5>K1ABC ", in the typed style as "<CALL:5:S>G3ABC" and a line break. The length is the
// value's size in bytes, and the separator follows the last field too.
std::string styled(const Style& style) {
  std::string text = style.header;
  for (const Fields& record : style.records) {
    for (const auto& [name, value] : record) {
      std::string tag = style.lowerCaseNames ? lower(name) : name;
      text += "<" + tag + ":" + std::to_string(value.size()) + (style.typed ? ":S" : "") + ">" + value + style.between;
    }
    text += style.endOfRecord;
  }
  return text;
}

// Reads input and export through the same reader, so a comparison is about fields and values and
// not about tag style or spacing. The one record object is refilled on each round, and the vector
// gets a copy.
std::vector<AdifRecord> readAdifFile(const std::filesystem::path& path) {
  RecordReader in = openForReading(path);
  AdifReader reader(in);
  std::vector<AdifRecord> records;
  AdifRecord record;
  while (reader.next(record)) records.push_back(record);
  return records;
}

// Drops the order of the fields, since the export writes them in its own. Of a repeated name just
// the first would be kept, so the records in styles() give each name once.
std::map<std::string, std::string> asMap(const Fields& fields) { return {fields.begin(), fields.end()}; }

const std::vector<Style>& styles() {
  // The values are chosen so that log.dat alone could not give them back: seconds in 180215 where
  // the log holds hours and minutes, "Nigel" where it holds capitals, notes of two lines, and
  // fields such as GRIDSQUARE or DXCC. Order matters as well: a test below takes styles()[1] and
  // looks for Nigel in it, so a new style belongs at the end.
  static const std::vector<Style> all = {
      {"a contest logger: lower-case names, one record a line, seconds in the time",
       "Contest log\n<adif_ver:5>3.1.0 <programid:7>CONTEST <eoh>\n", true, false, " ", "<eor>\n",
       {{{"CALL", "K1ABC"}, {"BAND", "20m"}, {"FREQ", "14.025300"}, {"MODE", "CW"}, {"QSO_DATE", "20261224"},
         {"TIME_ON", "180215"}, {"RST_SENT", "599"}, {"RST_RCVD", "599"}, {"STX", "001"}, {"SRX", "042"},
         {"STATION_CALLSIGN", "W1AW"}, {"CONTEST_ID", "ARRL-DX-CW"}},
        {{"CALL", "VE3XYZ"}, {"BAND", "40m"}, {"FREQ", "7.028"}, {"MODE", "CW"}, {"QSO_DATE", "20261224"},
         {"TIME_ON", "181030"}, {"RST_SENT", "599"}, {"RST_RCVD", "579"}, {"STX", "002"}, {"SRX_STRING", "ON"},
         {"STATE", "ON"}, {"DXCC", "1"}, {"STATION_CALLSIGN", "W1AW"}}}},
      {"a general logger: typed fields, one a line, mixed case, SSB",
       "Generated for W1AW\r\n<ADIF_VER:5>3.1.4\r\n<PROGRAMID:6>LOGGER\r\n<EOH>\r\n\r\n", false, true, "\r\n",
       "<EOR>\r\n\r\n",
       {{{"CALL", "G3ABC"}, {"QSO_DATE", "20261201"}, {"TIME_ON", "1405"}, {"TIME_OFF", "1412"}, {"BAND", "20M"},
         {"FREQ", "14.205"}, {"MODE", "SSB"}, {"SUBMODE", "USB"}, {"RST_SENT", "59"}, {"RST_RCVD", "57"},
         {"NAME", "Nigel"}, {"QTH", "Leeds"}, {"COUNTRY", "England"}, {"DXCC", "223"}, {"GRIDSQUARE", "IO93fs"},
         {"COMMENT", "Nice chat, \"good\" antennas"}, {"TX_PWR", "100"}, {"MY_GRIDSQUARE", "FN31pr"}},
        {{"CALL", "W5TX"}, {"QSO_DATE", "20261202"}, {"TIME_ON", "0102"}, {"BAND", "80M"}, {"FREQ", "3.525"},
         {"MODE", "CW"}, {"RST_SENT", "579"}, {"RST_RCVD", "559"}, {"NAME", "Tex"}, {"QTH", "Austin"},
         {"STATE", "Texas"}, {"CNTY", "TX,Travis"}, {"COUNTRY", "United States"}, {"DXCC", "291"}, {"CQZ", "4"},
         {"NOTES", "first line\r\nsecond line"}}}},
      {"a digital-mode program: no header, fields run together",
       "", false, false, "", "<EOR>",
       {{{"CALL", "JA1XYZ"}, {"GRIDSQUARE", "PM95"}, {"MODE", "MFSK"}, {"SUBMODE", "FT8"}, {"RST_SENT", "-10"},
         {"RST_RCVD", "-15"}, {"QSO_DATE", "20261203"}, {"TIME_ON", "0830"}, {"QSO_DATE_OFF", "20261203"},
         {"TIME_OFF", "0831"}, {"BAND", "15m"}, {"FREQ", "21.075"}, {"STATION_CALLSIGN", "W1AW"},
         {"MY_GRIDSQUARE", "FN31"}, {"TX_PWR", "50"}, {"APP_DIGI_QSO_ID", "1234"}}}},
      {"a confirmation service's download: QSL fields, the country by its entity",
       "ARRL Logbook of the World Status Report\n<PROGRAMID:4>LoTW\n<APP_LoTW_NUMREC:1>2\n<eoh>\n", false, false,
       "\n", "<eor>\n\n",
       {{{"APP_LoTW_OWNCALL", "W1AW"}, {"STATION_CALLSIGN", "W1AW"}, {"CALL", "DL1ABC"}, {"BAND", "20M"},
         {"FREQ", "14.02"}, {"MODE", "CW"}, {"APP_LoTW_MODEGROUP", "CW"}, {"QSO_DATE", "20261110"},
         {"TIME_ON", "120000"}, {"QSL_RCVD", "Y"}, {"QSLRDATE", "20261220"}, {"DXCC", "230"}},
        {{"APP_LoTW_OWNCALL", "W1AW"}, {"CALL", "KH6AB"}, {"BAND", "10M"}, {"MODE", "SSB"},
         {"QSO_DATE", "20261111"}, {"TIME_ON", "201500"}, {"QSL_RCVD", "N"}, {"DXCC", "110"}, {"STATE", "HI"}}}},
  };
  return all;
}

TEST(AdifRoundTrip, EveryFieldAndValueComesBackForFilesInOtherLoggersStyles) {
  for (const Style& style : styles()) {
    TempFolder folder;
    folder.write("in.adi", styled(style));
    AdifImport imported = importAdif(folder.path() / "log.dat", folder.path() / "in.adi");
    ASSERT_EQ(imported.failure, "") << style.name;
    ASSERT_EQ(imported.added, style.records.size()) << style.name << ": " << importSummary(imported, "in.adi");
    RecordReader log = openForReading(folder.path() / "log.dat");
    // log.more supplies the fields and original spellings that log.dat has no room for; the export
    // needs both files to reproduce the input.
    AdifExport exported = exportAdif(log, folder.path() / "out.adi", realFileCalls(), folder.path() / "log.more");
    ASSERT_EQ(exported.failure, "") << style.name;
    // Every record in styles() carries a BAND and its values are all ASCII, so neither count may
    // rise. A style added without a band would fail here.
    EXPECT_EQ(exported.withoutBand, 0u) << style.name;
    EXPECT_EQ(exported.nonAsciiFields, 0u) << style.name;

    std::vector<AdifRecord> in = readAdifFile(folder.path() / "in.adi");
    std::vector<AdifRecord> out = readAdifFile(folder.path() / "out.adi");
    // Has to be an ASSERT: the loop indexes out by the positions of in.
    ASSERT_EQ(out.size(), in.size()) << style.name;
    for (size_t i = 0; i < in.size(); ++i)
      EXPECT_EQ(asMap(out[i].fields), asMap(in[i].fields)) << style.name << ", record " << i + 1;
  }
}

// A contact changed in log.dat by another program since its import: the
// log's values go out, with the fields the log has no place for.
TEST(AdifRoundTrip, AContactChangedSinceItsImportGoesOutAsTheLogHoldsIt) {
  TempFolder folder;
  folder.write("in.adi", styled(styles()[1]));
  ASSERT_EQ(importAdif(folder.path() / "log.dat", folder.path() / "in.adi").added, 2u);
  std::string log = folder.read("log.dat");
  // The import put the name into log.dat in capitals, so NIGEL is what to look for, not Nigel.
  size_t name = log.find("NIGEL");
  ASSERT_NE(name, std::string::npos);
  // Five characters replace five, and the record keeps its lines. The call, date and time stay the
  // same; only the name no longer agrees with what was imported.
  folder.write("log.dat", log.replace(name, 5, "NIGE1"));
  RecordReader reader = openForReading(folder.path() / "log.dat");
  ASSERT_EQ(exportAdif(reader, folder.path() / "out.adi", realFileCalls(), folder.path() / "log.more").failure, "");
  std::vector<AdifRecord> out = readAdifFile(folder.path() / "out.adi");
  ASSERT_EQ(out.size(), 2u);
  // Not const, because operator[] is used below; a missing field would read as an empty string and
  // fail its comparison.
  std::map<std::string, std::string> first = asMap(out[0].fields);
  EXPECT_EQ(first["NAME"], "NIGE1");
  // The city was not edited, yet it goes out as LEEDS and not as the imported "Leeds": after the
  // change to the name, the log's own text is used for this field too.
  EXPECT_EQ(first["QTH"], "LEEDS");          // the log's text
  EXPECT_EQ(first["COUNTRY"], "ENGLAND");
  EXPECT_EQ(first["MODE"], "SSB");           // what the log has no place for, as it came
  EXPECT_EQ(first["GRIDSQUARE"], "IO93fs");
  EXPECT_EQ(first["RST_RCVD"], "57");
  EXPECT_EQ(first.count("COMMENT"), 1u);
  // The second contact was not touched, so it still goes out with its imported spelling. One
  // edited record does not affect its neighbour.
  EXPECT_EQ(asMap(out[1].fields), asMap(readAdifFile(folder.path() / "in.adi")[1].fields));
}

// What an operator's upload carries: the exported records of a contact
// captured with a rig on 20 m and of an imported SSB contact.
TEST(AdifExportedRecords, ACapturedContactAndAnImportedSsbContact) {
  SimStation s;
  s.folder.write("log.dat", logBytes({}));
  s.startUp();
  // The calls are set with a trailing blank, which must not reach the export: STATION_CALLSIGN is
  // expected with length 4 and CALL with length 5.
  s.station.config.myCall = "W1AW ";
  s.station.workingCall = "K1ABC ";
  s.station.qsoDate = "12-24-26";
  s.station.qsoTime = "18:02";
  // The rig's 14025000 is expected in the export as FREQ 14.025, beside its mode and band.
  s.station.radio.update({14025000, "CW", "20M", true, ""});
  captureContact(s.station);
  // Choice 4 takes the name and 7 the report, each ended by Enter, and 0 finishes the entries. The
  // keys are queued before runScreens() so that they are there when the screens ask for them.
  for (const char* keys : {"4", "ann\r", "7", "599\r", "0"}) s.console().typeAfter(millis(200), keys);
  s.runScreens(Screen::FINISH_ENTRIES);
  s.folder.write("in.adi", "<CALL:5>G3ABC <QSO_DATE:8>20261201 <TIME_ON:4>1405 <BAND:3>20M <FREQ:6>14.205 "
                           "<MODE:3>SSB <RST_SENT:2>59 <RST_RCVD:2>57 <NAME:5>Nigel <COUNTRY:7>England <EOR>\r\n");
  // Runs after the capture is finished, which makes the imported contact the second one in the log
  // and in the export.
  ASSERT_EQ(importAdif(s.folder.path() / "log.dat", s.folder.path() / "in.adi").added, 1u);

  RecordReader log = openForReading(s.folder.path() / "log.dat");
  AdifExport result = exportAdif(log, s.folder.path() / "log.adi", realFileCalls(), s.folder.path() / "log.more");
  EXPECT_EQ(exportSummary(result, "log.adi"), "Wrote 2 contacts to log.adi");
  // The captured name goes out as ANN, the way the log holds it, while the imported one keeps its
  // spelling "Nigel" from log.more.
  EXPECT_EQ(s.folder.read("log.adi"),
            adifHeaderText() +
                "<CALL:5>K1ABC <QSO_DATE:8>20261224 <TIME_ON:4>1802 <BAND:3>20M <FREQ:6>14.025 <MODE:2>CW "
                "<NAME:3>ANN <RST_SENT:3>599 <STATION_CALLSIGN:4>W1AW <EOR>\r\n"
                "<CALL:5>G3ABC <QSO_DATE:8>20261201 <TIME_ON:4>1405 <BAND:3>20M <FREQ:6>14.205 <MODE:3>SSB "
                "<RST_SENT:2>59 <RST_RCVD:2>57 <NAME:5>Nigel <COUNTRY:7>England <EOR>\r\n");
}

// Text beyond ASCII goes out in plain letters, counted; the import's
// original stays in log.more.  A band missing beside a frequency comes from
// the band table; a contact with neither is counted.
TEST(AdifExportedRecords, PlainAsciiAndTheBandsAreCounted) {
  TempFolder folder;
  // Nine characters in twelve bytes: É takes two and the cup sign three. In plain letters É
  // becomes E and the cup, which has no such letter, becomes "?", giving "CAFE ? 73" with a length
  // of 9.
  const std::string comment = "CAF\xC3\x89 \xE2\x98\x95 73";
  folder.write("in.adi", adifField("CALL", "DL1XYZ") + adifField("QSO_DATE", "20261201") +
                             adifField("TIME_ON", "1200") + adifField("NAME", "J\xC3\xB6rg") +
                             adifField("COMMENT", comment) + adifField("FREQ", "7.030") + "<EOR>\r\n" +
                             adifField("CALL", "K2XYZ") + adifField("QSO_DATE", "20261201") +
                             adifField("TIME_ON", "1300") + "<EOR>\r\n");
  ASSERT_EQ(importAdif(folder.path() / "log.dat", folder.path() / "in.adi").added, 2u);
  RecordReader log = openForReading(folder.path() / "log.dat");
  AdifExport result = exportAdif(log, folder.path() / "log.adi", realFileCalls(), folder.path() / "log.more");
  // The contact without a band is K2XYZ, which has no frequency either. The two ASCII fields are
  // DL1XYZ's NAME and COMMENT.
  EXPECT_EQ(exportSummary(result, "log.adi"),
            "Wrote 2 contacts to log.adi; 1 contact has no band: upload services will refuse them; "
            "2 fields written in plain ASCII letters");
  std::string out = folder.read("log.adi");
  // 7.030 lies in the 40 m band, so BAND is filled in as 40M. The input gave no MODE, and the
  // export writes CW.
  EXPECT_NE(out.find("<NAME:4>Jorg <COMMENT:9>CAFE ? 73 <BAND:3>40M <FREQ:5>7.030 <MODE:2>CW"), std::string::npos)
      << out;
  // Without the cast, a byte beyond ASCII would be negative where char is signed and would pass
  // the comparison.
  for (char c : out) EXPECT_TRUE(static_cast<unsigned char>(c) < 128) << out;
  EXPECT_NE(folder.read("log.more").find(adifField("COMMENT", comment)), std::string::npos);
  EXPECT_EQ(readAllRecords(folder.path() / "log.dat")[1].notes, "CAFE ? 73");
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// A contact whose date or time is in no form ADIF holds (a log edited by
// hand, or finished before the form checked them) is counted by the export
// as a contact without a band is.
TEST(AdifExportedRecords, ContactsWithoutADateOrTimeAreCounted) {
  // Inside namespace tavrin, testing means tavrin::testing and not GoogleTest's own namespace,
  // which is reached as ::testing.
  testing::TempFolder folder;
  // The log is spelled out by hand because it needs dates and times in forms an import would not
  // have written. A record is eight lines in this order, and the first one holds the headings.
  const std::string header = "CALL\r\nNAME\r\nCITY\r\nSTATE\r\nDATE\r\nTIME\r\nREPORT\r\nNOTES\r\n";
  // K2XYZ has its year first instead of MM-DD-YY, N3ZZ has an x in its time, and G4ABC is well
  // formed as the control.
  folder.write("log.dat", header + "K2XYZ\r\n?\r\n?\r\n?\r\n2027-01-03\r\n1707\r\n?\r\n?\r\n" +
                              "N3ZZ\r\n?\r\n?\r\n?\r\n01-03-27\r\n17x07\r\n?\r\n?\r\n" +
                              "G4ABC\r\n?\r\n?\r\n?\r\n01-03-27\r\n17:07\r\n?\r\n?\r\n");
  // LOG_RECORD counts the heading record as 1, so the contacts are 2 to 4. The call, date and time
  // repeat the log's text exactly, malformed parts included, to tie each entry to its record. The
  // BAND on all three keeps the count of contacts without a band out of the summary.
  folder.write("log.more", "<EOH><LOG_RECORD:1>2 <LOG_CALL:5>K2XYZ <LOG_DATE:10>2027-01-03 <LOG_TIME:4>1707 <BAND:3>20M <EOR>\r\n"
                           "<LOG_RECORD:1>3 <LOG_CALL:4>N3ZZ <LOG_DATE:8>01-03-27 <LOG_TIME:5>17x07 <BAND:3>20M <EOR>\r\n"
                           "<LOG_RECORD:1>4 <LOG_CALL:5>G4ABC <LOG_DATE:8>01-03-27 <LOG_TIME:5>17:07 <BAND:3>20M <EOR>\r\n");
  RecordReader log = openForReading(folder.path() / "log.dat");
  AdifExport result = exportAdif(log, folder.path() / "log.adi", realFileCalls(), folder.path() / "log.more");
  // One count covers both faults: K2XYZ for its date and N3ZZ for its time.
  EXPECT_EQ(result.withoutDate, 2u);
  // The two counted contacts are still written, hence 3 and not 1; the summary warns about them
  // without leaving them out.
  EXPECT_EQ(exportSummary(result, "log.adi"),
            "Wrote 3 contacts to log.adi; 2 contacts have no date or time ADIF can hold: upload services will "
            "refuse them");
}

}  // namespace
}  // namespace tavrin
