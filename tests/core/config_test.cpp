/*
 * Covers the life of cw.dat: the text written for a configuration, the parsing of that text and of
 * hand-edited variants, the bringing of values into range, and loading and saving in a station's
 * folder. Parsing and range checks are separate steps, so the tests of odd values call
 * parseConfigText and then sanitizeConfig. The save tests put injected file faults under
 * saveConfig and check that the old file survives. A last test covers the AUTO word of the command
 * line.
 */
#include "core/config.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "support/faulty_file_calls.h"
#include "support/sim_station.h"

namespace tavrin {
namespace {

// Ten items, one to a line: port, own call, speed, sidetone, tone, custom CQ, memory 1, memory 2,
// weight text and loop rate. Texts are quoted, numbers are not.
const std::string kDefaultFile = "888\r\n\"\"\r\n14\r\n0\r\n800\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"1\"\r\n6000\r\n";

TEST(ConfigFile, DefaultsAreWrittenExactly) {
  EXPECT_EQ(configFileText(StationConfig{}), kDefaultFile);
}

// The texts are chosen to strain the format: a comma, line ends and quotes inside an item, and
// blanks at its end must come back unchanged.
TEST(ConfigFile, WrittenFileReadsBackUnchanged) {
  StationConfig c;
  c.portAddress = 956;
  c.myCall = "EMPTY ";
  c.speedWpm = 60;
  c.sidetoneOn = 1;
  c.toneHz = 1200;
  c.customCq = "CQ TEST, DE ME";
  c.memory1 = "LINE ONE\rLINE TWO\r\n";
  c.memory2 = "HE SAID \"HI\" ";
  c.weightText = "0.75";
  c.loopsPerSecond = 12345678;  // written with seven digits: reads back rounded
  std::string text = configFileText(c);
  EXPECT_NE(text.find("\"EMPTY \"\r\n"), std::string::npos);
  // Seven digits turn 12345678 into 1.234568E+07, which reads back as 12345680.
  EXPECT_NE(text.find("1.234568E+07\r\n"), std::string::npos);
  StationConfig back;
  ASSERT_TRUE(parseConfigText(text, back));
  EXPECT_EQ(back.portAddress, 956);
  EXPECT_EQ(back.myCall, "EMPTY ");
  EXPECT_EQ(back.speedWpm, 60);
  EXPECT_EQ(back.sidetoneOn, 1);
  EXPECT_EQ(back.toneHz, 1200);
  EXPECT_EQ(back.customCq, c.customCq);
  EXPECT_EQ(back.memory1, c.memory1);
  EXPECT_EQ(back.memory2, c.memory2);
  EXPECT_EQ(back.weightText, "0.75");
  // Only the text was set above, so this shows that parsing derives the number from it.
  EXPECT_FLOAT_EQ(back.weight, 0.75f);
  EXPECT_EQ(back.loopsPerSecond, 12345680.0f);
}

// One input text and the fields expected after parsing. The name is printed when a case fails.
struct ReadCase {
  const char* name;
  std::string file;
  bool complete;  // all ten items were there
  std::string myCall;
  float speed;
  std::string memory1;
  float loops;
};

TEST(ConfigFile, ReadingHandWrittenFiles) {
  // The seven items after port, call and speed, shared by the cases that vary just those first
  // three.
  const std::string tail = "0\r\n800\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"1\"\r\n6000\r\n";
  // A complete file gets its call brought to one closing blank, so even an empty call becomes " ".
  // An incomplete one falls back to the defaults as a whole: the file that ends early holds a
  // speed of 30, yet 14 is expected, and the call is "" without the blank.
  const ReadCase cases[] = {
      {"empty quoted call gets one blank", kDefaultFile, true, " ", 14, "", 6000},
      {"unquoted call loses its blanks, gets one back", "888\r\nW1AW   \r\n20\r\n" + tail, true, "W1AW ", 20, "", 6000},
      {"call already ending in a blank keeps it", "888\r\n\"K1AB \"\r\n20\r\n" + tail, true, "K1AB ", 20, "", 6000},
      {"items separated by commas", "888,\"W1AW\",22,0,800,\"\",\"A,B\",\"\",\"1\",1E+07\r\n", true, "W1AW ", 22, "A,B", 1e7f},
      {"blanks around items", "  888  \r\n  \"X\"  \r\n 14 \r\n" + tail, true, "X ", 14, "", 6000},
      {"byte 26 ends the file", "888\r\n\"X\"\r\n14\r\n\x1a" + tail, false, "", 14, "", 6000},
      {"file ending early gives the defaults", "888\r\n\"W1AW\"\r\n30\r\n0\r\n", false, "", 14, "", 6000},
      {"empty file", "", false, "", 14, "", 6000},
      {"last item without a line end", kDefaultFile.substr(0, kDefaultFile.size() - 2), true, " ", 14, "", 6000},
      {"text after a closing quote begins the next item",
       "888\r\n\"AB\"14\r\n0\r\n800\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"1\"\r\n6000\r\n", true, "AB ", 14, "", 6000},
  };
  for (const ReadCase& c : cases) {
    // A fresh configuration for each case, so that no value is carried over from the one before.
    StationConfig config;
    EXPECT_EQ(parseConfigText(c.file, config), c.complete) << c.name;
    EXPECT_EQ(config.myCall, c.myCall) << c.name;
    EXPECT_EQ(config.speedWpm, c.speed) << c.name;
    EXPECT_EQ(config.memory1, c.memory1) << c.name;
    EXPECT_EQ(config.loopsPerSecond, c.loops) << c.name;
  }
}

// Hand-edited values outside the editors' ranges never leave a timing value undefined.
TEST(ConfigFile, OutOfRangeValuesAreBroughtIntoRange) {
  struct Case {
    const char* speed;
    const char* tone;
    const char* weight;
    const char* loops;
    float wantSpeed, wantTone, wantWeight, wantLoops;
    const char* wantWeightText;
  };
  // Speed is held to 5 to 60, tone to 400 to 1200 and weight to 0.5 to 1.5, and halves round up:
  // 12.5 becomes 13. A rate of zero or less becomes 6000, which has it measured again. The weight
  // text is rewritten when the number had to be changed, as "3" to "1.5", but "0.8x" stays because
  // its 0.8 is in range.
  const Case cases[] = {
      {"0", "800", "\"1\"", "6000", 5, 800, 1, 6000, "1"},
      {"fast", "5000", "\"abc\"", "-3", 5, 1200, 0.5f, 6000, "0.5"},
      {"99", "12", "\"3\"", "0", 60, 400, 1.5f, 6000, "1.5"},
      {"12.5", "750.5", "\"0.75\"", "980392", 13, 751, 0.75f, 980392, "0.75"},
      {"1E+40", "nan", "\"0.8x\"", "1E+07", 60, 400, 0.8f, 1e7f, "0.8x"},
  };
  for (const Case& c : cases) {
    std::string file = std::string("888\r\n\"\"\r\n") + c.speed + "\r\n0\r\n" + c.tone +
                       "\r\n\"\"\r\n\"\"\r\n\"\"\r\n" + c.weight + "\r\n" + c.loops + "\r\n";
    StationConfig config;
    // Parsing accepts words such as "fast" where a number belongs; a complete set of items is
    // enough for it to succeed.
    ASSERT_TRUE(parseConfigText(file, config)) << c.speed;
    sanitizeConfig(config);
    EXPECT_EQ(config.speedWpm, c.wantSpeed) << c.speed;
    EXPECT_EQ(config.toneHz, c.wantTone) << c.tone;
    EXPECT_FLOAT_EQ(config.weight, c.wantWeight) << c.weight;
    EXPECT_EQ(config.weightText, c.wantWeightText) << c.weight;
    EXPECT_EQ(config.loopsPerSecond, c.wantLoops) << c.loops;
  }
}

TEST(ConfigFile, MissingFileGivesDefaults) {
  testing::SimStation s;
  // A value that is not the default, so the check below shows that loadConfig resets the
  // configuration rather than leaving it alone.
  s.station.config.speedWpm = 33;
  loadConfig(s.station);
  EXPECT_EQ(s.station.config.speedWpm, 14);
  EXPECT_EQ(s.station.config.loopsPerSecond, 6000);
  // The default call has no blank; the one seen in the parsing tests is added only when a file is
  // read.
  EXPECT_EQ(s.station.config.myCall, "");
  // Loading does not create the file.
  EXPECT_FALSE(s.folder.exists("cw.dat"));
}

// A cw.dat that cannot be read is taken like a missing one: the defaults,
// and start-up goes on.
TEST(ConfigFile, UnreadableFileGivesDefaults) {
  // The lambdas capture nothing, so they convert to this plain function pointer.
  struct Case {
    const char* name;
    void (*make)(const std::filesystem::path& file);
  };
  // Three things that exist under the name but cannot be read as a file, including one reached
  // through a link.
  const Case cases[] = {
      {"a folder", [](const std::filesystem::path& file) { std::filesystem::create_directory(file); }},
      {"a folder with files in it",
       [](const std::filesystem::path& file) {
         std::filesystem::create_directories(file / "inside");
       }},
      {"a link to a folder", [](const std::filesystem::path& file) { std::filesystem::create_directory_symlink("/", file); }},
  };
  for (const Case& c : cases) {
    testing::SimStation s;
    c.make(s.folder.path() / "cw.dat");
    s.station.config.speedWpm = 33;
    loadConfig(s.station);
    EXPECT_EQ(s.station.config.speedWpm, 14) << c.name;
    EXPECT_EQ(s.station.config.loopsPerSecond, 6000) << c.name;
    EXPECT_EQ(s.station.config.myCall, "") << c.name;
  }
}

// Only 1 sounds the sidetone; any other value is off, and is taken as off.
TEST(ConfigFile, SidetoneOtherThanOneIsOff) {
  // Not a test for non-zero: 2, -1 and 0.5 are off as well.
  const std::pair<const char*, float> cases[] = {{"1", 1}, {"0", 0}, {"2", 0}, {"-1", 0}, {"0.5", 0}, {"nan", 0}};
  for (const auto& [text, want] : cases) {
    std::string file = std::string("888\r\n\"\"\r\n14\r\n") + text + "\r\n800\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"1\"\r\n6000\r\n";
    StationConfig config;
    ASSERT_TRUE(parseConfigText(file, config)) << text;
    sanitizeConfig(config);
    EXPECT_EQ(config.sidetoneOn, want) << text;
  }
}

TEST(ConfigFile, SaveReplacesTheFileAndLeavesNoTemporary) {
  testing::SimStation s;
  // Not a valid configuration, so the test also shows that saving does not depend on what the old
  // file holds.
  s.folder.write("cw.dat", "old contents");
  s.station.config.myCall = "W1AW ";
  ASSERT_TRUE(saveConfig(s.station));
  EXPECT_EQ(s.folder.read("cw.dat"), "888\r\n\"W1AW \"\r\n14\r\n0\r\n800\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"1\"\r\n6000\r\n");
  // One entry in the folder: cw.dat itself, with no temporary file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.folder.path()), {}), 1);
  EXPECT_TRUE(s.station.pendingReport.empty());
}

TEST(ConfigFile, FailedSaveKeepsTheOldFileAndReports) {
  testing::SimStation s;
  s.folder.write("cw.dat", kDefaultFile);
  std::filesystem::create_directory(s.folder.path() / "cw.dat.new");  // the temporary cannot be created
  s.station.config.speedWpm = 40;
  EXPECT_FALSE(saveConfig(s.station));
  // The new speed of 40 stays in memory only; the file still holds the defaults.
  EXPECT_EQ(s.folder.read("cw.dat"), kDefaultFile);
  EXPECT_NE(s.station.pendingReport.find("cw.dat"), std::string::npos);
}

// SAVE goes through the same file calls as the log's writer: whichever of them
// fails, the old cw.dat stays byte for byte, no temporary is left, and the
// reason is told.
TEST(ConfigFile, SaveUnderFaultsKeepsTheOldFile) {
  using testing::FaultyFileCalls;
  using Call = FaultyFileCalls::Call;
  struct Case {
    const char* name;
    void (*fault)(FaultyFileCalls&);
    const char* told;
  };
  // One fault for each step of a save, in order: opening the temporary file, writing it, flushing
  // it and renaming it over cw.dat. The write fault lets 20 bytes through first, so a partly
  // written temporary has to be removed too.
  const Case cases[] = {
      {"no temporary", [](FaultyFileCalls& f) { f.failCall(Call::OPEN_FOR_WRITING, 1, EACCES); }, "(Permission denied)"},
      {"a full disk part-way", [](FaultyFileCalls& f) { f.failWritesAfter(20, ENOSPC); }, "(No space left on device)"},
      {"a failing flush", [](FaultyFileCalls& f) { f.failCall(Call::SYNC, 1, EIO); }, "(Input/output error)"},
      {"a failing rename", [](FaultyFileCalls& f) { f.failCall(Call::RENAME, 1, EXDEV); }, "(Invalid cross-device link)"},
  };
  for (const Case& c : cases) {
    testing::SimStation s;
    s.folder.write("cw.dat", kDefaultFile);
    // New for each case, so the call counts that trigger the faults start again.
    FaultyFileCalls files;
    c.fault(files);
    s.station.fileCalls = &files;
    s.station.config.speedWpm = 40;
    EXPECT_FALSE(saveConfig(s.station)) << c.name;
    EXPECT_EQ(s.folder.read("cw.dat"), kDefaultFile) << c.name;
    EXPECT_FALSE(s.folder.exists("cw.dat.new")) << c.name;
    // The whole message is compared, with the system's text for the injected error number at its
    // end.
    EXPECT_EQ(s.station.pendingReport, std::string("Settings not saved: cw.dat could not be written ") + c.told)
        << c.name;
  }
  // A short write is gone on with: the whole new file.
  testing::SimStation s;
  s.folder.write("cw.dat", kDefaultFile);
  FaultyFileCalls files;
  // A write that takes fewer bytes than it was given is no error; the rest has to follow in
  // further calls, or the file would be cut short.
  files.shortWriteAt(7);
  s.station.fileCalls = &files;
  s.station.config.speedWpm = 40;
  EXPECT_TRUE(saveConfig(s.station));
  EXPECT_EQ(s.folder.read("cw.dat"), configFileText(s.station.config));
}

TEST(CommandLine, OnlyTheWordAutoCounts) {
  struct Case {
    std::vector<std::string> words;
    bool autoRepeat;
  };
  // Case and leading blanks do not matter, but a trailing blank, a second word, a longer word or a
  // leading dash does.
  const Case cases[] = {
      {{"AUTO"}, true},       {{"auto"}, true},          {{"AuTo"}, true},     {{"  auto"}, true},
      {{}, false},            {{"AUTO", "X"}, false},    {{"AUTOX"}, false},   {{"AUTO "}, false},
      {{"-auto"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(isAutoCommandLine(c.words), c.autoRepeat) << ::testing::PrintToString(c.words);
}

}  // namespace
}  // namespace tavrin
