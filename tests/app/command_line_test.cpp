/*
 * Calls answerCommandLine with word lists and checks the status, the two texts and the files left
 * behind. An empty optional means that the words ask for no answer and the program would go on to
 * start. Tests that touch files pass a temporary folder, so that no real log or settings file is
 * read or changed. The last test first leaves a log in the state of a crash, then imports into it.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/entry_move.h"
#include "log/log_file.h"
#include "support/environment_setting.h"
#include "support/faulty_file_calls.h"
#include "support/sim_station.h"

namespace tavrin {
namespace {

TEST(CommandLine, WordsThatAnswerAndEnd) {
  struct Case {
    std::vector<std::string> words;
    bool answers;
    int status;
    std::string outputStart;
  };
  // The last three rows give no answer: an empty line, AUTO, and a word without a dash that is not
  // known. Their status and text are placeholders that the loop does not reach.
  const Case cases[] = {
      {{"--help"}, true, 0, "Usage: tavrin"},
      {{"-h"}, true, 0, "Usage: tavrin"},
      {{"--version"}, true, 0, std::string("tavrin ") + TAVRIN_VERSION + "\n"},
      {{}, false, 0, ""},
      {{"AUTO"}, false, 0, ""},
      {{"bogus"}, false, 0, ""},
  };
  for (const Case& c : cases) {
    std::optional<CommandLineAnswer> answer = answerCommandLine(c.words);
    ASSERT_EQ(answer.has_value(), c.answers) << ::testing::PrintToString(c.words);
    // Without an answer the row is finished; going on would dereference an empty optional.
    if (!answer) continue;
    EXPECT_EQ(answer->status, c.status);
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
    // rest of the usage text free to change.
    EXPECT_EQ(answer->output.rfind(c.outputStart, 0), 0u) << answer->output;
    EXPECT_EQ(answer->error, "");
  }
}

// A word beginning with "-" that the program does not know, anywhere on the
// line, ends it with the usage and status 2; words without a "-" still go to
// the station, which tells and ignores them.
TEST(CommandLine, UnknownDashWordsEndWithTheUsage) {
  struct Case {
    std::vector<std::string> words;
    std::string told;
  };
  // The first two rows show that an unknown dash word is found alone or after a good word. In the
  // last two every word is known, but --help and --version must stand alone, and the message names
  // the first word.
  const Case cases[] = {
      {{"--expor-adif"}, "tavrin: unknown word \"--expor-adif\"\n"},
      {{"AUTO", "-x"}, "tavrin: unknown word \"-x\"\n"},
      {{"--help", "more"}, "tavrin: --help takes no other words\n"},
      {{"--version", "--help"}, "tavrin: --version takes no other words\n"},
  };
  for (const Case& c : cases) {
    std::optional<CommandLineAnswer> answer = answerCommandLine(c.words);
    ASSERT_TRUE(answer.has_value()) << ::testing::PrintToString(c.words);
    EXPECT_EQ(answer->status, 2);
    EXPECT_EQ(answer->output, "");
    // The usage must follow the message directly, and both go to the error text; the output stays
    // empty, unlike the answer to a plain --help.
    EXPECT_EQ(answer->error.rfind(c.told + "Usage: tavrin [AUTO]\n", 0), 0u) << answer->error;
    EXPECT_NE(answer->error.find("tavrin --import-adif FILE\n"), std::string::npos) << answer->error;
  }
}

TEST(CommandLine, HelpListsTheWordsAndTheEnvironment) {
  std::string help = usageText();
  for (const char* word : {"AUTO", "--help", "--version", "Environment:", "TAVRIN_"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

// --settings says what start-up would take, from where, and what is wrong in
// the file; it ends well and leaves the folder as it was.
TEST(CommandLine, SettingsListsEachValueWithItsOriginAndCreatesNothing) {
  testing::TempFolder station;
  station.write("tavrin.conf", "TAVRIN_SPACING=wide\nTAVRIN_BOGUS=1\nTAVRIN_RIG=3073:/dev/ttyUSB0\n");
  // TAVRIN_SPACING has to be absent from the environment for the file's value to show. TAVRIN_RIG
  // is set in both places with different values, to prove that the environment wins.
  testing::EnvironmentSetting spacing("TAVRIN_SPACING", std::nullopt);
  testing::EnvironmentSetting rig("TAVRIN_RIG", "rigctld");
  std::optional<CommandLineAnswer> answer = answerCommandLine({"--settings"}, station.path());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 0);
  // The blanks before the origin are part of the expected text, so a new column width in the
  // listing needs these strings changed too.
  EXPECT_NE(answer->output.find("TAVRIN_SPACING=wide               tavrin.conf line 1\n"), std::string::npos)
      << answer->output;
  EXPECT_NE(answer->output.find("TAVRIN_RIG=rigctld                environment\n"), std::string::npos)
      << answer->output;
  EXPECT_EQ(answer->error, "tavrin: tavrin.conf line 2: TAVRIN_BOGUS is not a setting (tavrin --help lists them); "
                           "the line is ignored\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(station.path()))
    names.push_back(entry.path().filename().string());
  // Comparing the whole listing catches any file that --settings might create, whatever its name.
  EXPECT_EQ(names, std::vector<std::string>{"tavrin.conf"});
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// Eight column names, one to a CR LF line, in the same order as the eight lines of each record in
// the tests below.
const std::string kLogHeader = "CALL\r\nNAME\r\nCITY\r\nSTATE\r\nDATE\r\nTIME\r\nREPORT\r\nNOTES\r\n";

TEST(CommandLine, ExportAndImportTheLogAsAdif) {
  // The first folder exports and the second imports; the second starts without a log.dat, so the
  // import has to create one.
  testing::TempFolder station, other;
  station.write("log.dat", kLogHeader + "W1AW\r\nHIRAM\r\nNEWINGTON\r\nCT\r\n01-02-25\r\n10:00\r\n599\r\n?\r\n");
  // The band beside it: an export without one would say so.
  station.write("log.more", "<EOH><LOG_RECORD:1>2 <LOG_CALL:4>W1AW <LOG_DATE:8>01-02-25 <LOG_TIME:5>10:00 "
                            "<BAND:3>20M <EOR>\r\n");
  std::optional<CommandLineAnswer> answer = answerCommandLine({"--export-adif"}, station.path());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 0);
  EXPECT_EQ(answer->output, "Wrote 1 contact to " + (station.path() / "log.adi").string() + "\n");
  EXPECT_EQ(answer->error, "");
  // The number in an ADIF tag is the length of the value: W1AW has 4 characters and 20M has 3.
  EXPECT_NE(station.read("log.adi").find("<CALL:4>W1AW "), std::string::npos);
  EXPECT_NE(station.read("log.adi").find("<BAND:3>20M "), std::string::npos);

  std::string copy = (other.path() / "copy.adi").string();
  // A file name after the word replaces the default log.adi; the content must be the same either
  // way.
  answer = answerCommandLine({"--export-adif", copy}, station.path());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->output, "Wrote 1 contact to " + copy + "\n");
  EXPECT_EQ(other.read("copy.adi"), station.read("log.adi"));

  // The same file is imported twice. The first pass adds the contact, the second finds it present
  // and adds nothing, and both end with status 0.
  for (const char* expected : {"1 contact added, 0 already present", "0 contacts added, 1 already present"}) {
    answer = answerCommandLine({"--import-adif", copy}, other.path());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 0);
    EXPECT_EQ(answer->output.rfind("Imported " + copy + " into log.dat: " + expected, 0), 0u) << answer->output;
  }
  // Equal bytes after both passes show that the header and every field survive the round trip and
  // that the second import left no double.
  EXPECT_EQ(other.read("log.dat"), station.read("log.dat"));
}

TEST(CommandLine, ExportAndImportFailuresEndWithOne) {
  testing::TempFolder empty;
  struct Case {
    std::vector<std::string> words;
    std::string error;
  };
  // Both a missing and a surplus file name are refused for the import, while the export refuses
  // only a surplus one. The rows share one folder without a log, so the bare export fails for want
  // of log.dat and not for its words.
  const Case cases[] = {
      {{"--export-adif"}, "tavrin: there is no log.dat in this folder\n"},
      {{"--export-adif", "a", "b"}, "tavrin: --export-adif takes one file name at most\n"},
      {{"--import-adif"}, "tavrin: --import-adif needs the one ADIF file to read\n"},
      {{"--import-adif", "a", "b"}, "tavrin: --import-adif needs the one ADIF file to read\n"},
      {{"--import-adif", (empty.path() / "none.adi").string()},
       "tavrin: " + (empty.path() / "none.adi").string() + " could not be opened (No such file or directory)\n"},
  };
  for (const Case& c : cases) {
    std::optional<CommandLineAnswer> answer = answerCommandLine(c.words, empty.path());
    ASSERT_TRUE(answer) << ::testing::PrintToString(c.words);
    EXPECT_EQ(answer->status, 1);
    EXPECT_EQ(answer->output, "");
    EXPECT_EQ(answer->error, c.error);
  }
  // None of the failed imports may leave a new log behind.
  EXPECT_FALSE(empty.exists("log.dat"));
}

TEST(CommandLine, HelpListsTheAdifWords) {
  std::string help = usageText();
  // The square brackets mark the export's file name as optional; the import's has none because it
  // must be given.
  for (const char* word : {"--export-adif [FILE]", "--import-adif FILE"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// An import into a log that a crash left in the middle of a finish: the
// finish is completed first, so no fragment of the entry stays in the log.
TEST(CommandLine, ImportCompletesAnInterruptedFinishFirst) {
  const std::string logged = "W1AW\r\nHIRAM\r\nNEWINGTON\r\nCT\r\n01-02-25\r\n10:00\r\n599\r\n?\r\n";
  // The "?" stands in the name field here, and ANN replaces it in the accepted copy, so the last
  // checks can tell which of the two a file holds.
  const LogRecord pending{"K1AAA", "?", "?", "?", "12-24-26", "10:15", "?", "?"};
  testing::SimStation s;
  s.folder.write("log.dat", kLogHeader + logged);
  s.folder.write("temp.dat", recordText(pending));
  testing::FaultyFileCalls files;
  files.crashAt(6);  // the note is in place; the log is about to be opened
  s.station.fileCalls = &files;
  LogRecord accepted = pending;
  accepted.name = "ANN";
  ASSERT_THROW(moveEntryToLog(s.station, accepted, {pending}, 1), testing::FaultyFileCalls::Crash);
  // The simulated crash came before the log was written, so the torn write is made by hand. In the
  // log's line form, nine characters are K1AAA, its CR LF and the first two letters of ANN.
  s.folder.write("log.dat", kLogHeader + logged + recordText(accepted).substr(0, 9));  // cut off part-way

  testing::TempFolder other;
  other.write("log.dat", kLogHeader + "N3XYZ\r\nJOHN\r\nDAYTON\r\nOH\r\n03-04-26\r\n14:05\r\n579\r\n?\r\n");
  std::string adif = (other.path() / "other.adi").string();
  ASSERT_EQ(answerCommandLine({"--export-adif", adif}, other.path())->status, 0);
  // The import is given only the folder, not the station, so it must learn of the interrupted
  // finish from the files alone.
  std::optional<CommandLineAnswer> answer = answerCommandLine({"--import-adif", adif}, s.folder.path());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 0) << answer->error;
  std::vector<LogRecord> log = readAllRecords(s.folder.path() / "log.dat");
  // Record 0 is the header, so three records mean W1AW and the imported N3XYZ; a leftover piece of
  // K1AAA would shift or add to them.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].call, "W1AW");
  EXPECT_EQ(log[2].call, "N3XYZ");
  // The entry is still waiting in temp.dat as it was before the finish, with "?" for the name.
  EXPECT_EQ(readAllRecords(s.folder.path() / "temp.dat"), std::vector<LogRecord>{pending});
  EXPECT_FALSE(s.folder.exists("temp.dat.moving"));
}

}  // namespace
}  // namespace tavrin
