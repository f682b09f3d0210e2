// The station's settings: tavrin.conf read line by line, the environment
// over it, and what --settings says of each value.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/settings/setting_reading.h"
#include "platform/settings/settings_file.h"
#include "support/hostile_paths.h"
#include "support/sim_station.h"

namespace tavrin {
namespace {

using testing::TempFolder;

// One run of the parser: `text` stands for the whole of tavrin.conf, and both `values` and `told`
// must match in full, so a setting or message too many fails the case as surely as a missing one.
struct FileCase {
  const char* name;
  std::string text;
  std::map<std::string, std::string> values;  // what the file sets
  // Compared in order, so the messages must be listed in the order the parser gives them.
  std::vector<std::string> told;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FileCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

class SettingsFileText : public ::testing::TestWithParam<FileCase> {};

TEST_P(SettingsFileText, SetsWhatItCanAndTellsTheRestByLine) {
  const FileCase& c = GetParam();
  SettingsFile file = parseSettingsText(c.text);
  std::map<std::string, std::string> values;
  for (const SettingLine& line : file.settings) values[line.row->name] = line.value;
  EXPECT_EQ(values, c.values);
  EXPECT_EQ(file.messages, c.told);
}

std::string manyBadLines(int count) {
  std::string text = "TAVRIN_SPACING=wide\n";
  for (int i = 0; i < count; ++i) text += "nonsense\n";
  return text;
}

// What manyBadLines(20) must give: one message for each bad line up to the limit, then a single
// line that counts the rest.
std::vector<std::string> firstBadLinesTold() {
  std::vector<std::string> told;
  for (int line = 2; line < 2 + static_cast<int>(kMostSettingsFileLinesTold); ++line)
    told.push_back("tavrin.conf line " + std::to_string(line) + ": not a NAME=VALUE line; the line is ignored");
  told.push_back("tavrin.conf: 12 more lines wrong or repeated");
  return told;
}

// Each case's name becomes part of a test name, so it must be unique and hold only letters and
// digits. The literal with the control byte is split after \x01 because the "c" that follows is a
// hex digit and would be taken into the escape.
INSTANTIATE_TEST_SUITE_P(
    Lines, SettingsFileText,
    ::testing::Values(
        FileCase{"commentsBlanksAndBlanksAround",
                 "# the station's settings\n\n   \n  # indented comment\n  TAVRIN_SPACING = wide \r\n"
                 "TAVRIN_RIG=rigctld",
                 {{"TAVRIN_SPACING", "wide"}, {"TAVRIN_RIG", "rigctld"}},
                 {}},
        FileCase{"quotesAroundTheValueGo",
                 "TAVRIN_RIG=\"rigctld:shack-pi:4532\"\nTAVRIN_PORT_TRACE='/tmp/a b'\nTAVRIN_BAND=\"20M\n",
                 {{"TAVRIN_RIG", "rigctld:shack-pi:4532"}, {"TAVRIN_PORT_TRACE", "/tmp/a b"}, {"TAVRIN_BAND", "\"20M"}},
                 {}},
        FileCase{"aHashInsideAValueIsPartOfIt", "TAVRIN_TRANSCRIPT=/tmp/log#1\n",
                 {{"TAVRIN_TRANSCRIPT", "/tmp/log#1"}}, {}},
        FileCase{"anEmptyValueIsSet", "TAVRIN_RIG=\n", {{"TAVRIN_RIG", ""}}, {}},
        FileCase{"unknownNameToldTheRestApplies",
                 "TAVRIN_SPACING=wide\n# next\nTAVRIN_BOGUS=1\ntavrin_rig=rigctld\nTAVRIN_LISTEN=always\n",
                 {{"TAVRIN_SPACING", "wide"}, {"TAVRIN_LISTEN", "always"}},
                 {"tavrin.conf line 3: TAVRIN_BOGUS is not a setting (tavrin --help lists them); the line is ignored",
                  "tavrin.conf line 4: tavrin_rig is not a setting (tavrin --help lists them); the line is ignored"}},
        FileCase{"noEqualsOrControlBytes", "TAVRIN_SPACING wide\nTAVRIN_RIG=rig\x01" "ctld\nTAVRIN_TONE=none\n",
                 {{"TAVRIN_TONE", "none"}},
                 {"tavrin.conf line 1: not a NAME=VALUE line; the line is ignored",
                  "tavrin.conf line 2: not a NAME=VALUE line; the line is ignored"}},
        FileCase{"theLastOfTwoHolds", "TAVRIN_SPACING=wide\nTAVRIN_RIG=none\nTAVRIN_SPACING=standard\n",
                 {{"TAVRIN_SPACING", "standard"}, {"TAVRIN_RIG", "none"}},
                 {"tavrin.conf line 3: TAVRIN_SPACING again; this line holds, not line 1"}},
        FileCase{"aFileOfNonsenseIsToldInAFewLines", manyBadLines(20), {{"TAVRIN_SPACING", "wide"}},
                 firstBadLinesTold()}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads the settings of `folder` with only these environment variables set.
SettingsRead readWith(const TempFolder& folder, std::map<std::string, std::string> environment) {
  // A null pointer means the variable is not set, while an empty string means it is set to
  // nothing; the tests rely on that difference. The map is captured by value, so the returned
  // pointers stay good as long as the callable itself lives.
  return readSettings(folder.path(), [environment](const char* name) -> const char* {
    auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  });
}

// The origins run parallel to the setting table, so a row's distance from the table's start is its
// index there. The name must be one in the table, or the subtraction means nothing.
SettingOrigin originOf(const SettingsRead& read, const std::string& name) {
  return read.origins[static_cast<size_t>(findSetting(name) - settingTable().data())];
}

TEST(SettingsReading, TheEnvironmentWinsOverTheFileEvenWhenEmpty) {
  TempFolder folder;
  folder.write("tavrin.conf", "TAVRIN_SPACING=wide\nTAVRIN_RIG=rigctld\nTAVRIN_LISTEN=always\n");
  SettingsRead read = readWith(folder, {{"TAVRIN_SPACING", "standard"}, {"TAVRIN_LISTEN", ""}, {"HOME", "/x"}});
  EXPECT_EQ(read.values.spacing, "standard");
  EXPECT_EQ(read.values.rig, "rigctld");
  // The file says "always", but a variable that is set and empty still replaces it.
  EXPECT_EQ(read.values.listen, "");
  EXPECT_EQ(read.values.port, "");
  EXPECT_EQ(originOf(read, "TAVRIN_SPACING").source, SettingSource::ENVIRONMENT);
  EXPECT_EQ(originOf(read, "TAVRIN_LISTEN").source, SettingSource::ENVIRONMENT);
  EXPECT_EQ(originOf(read, "TAVRIN_RIG").source, SettingSource::FILE);
  EXPECT_EQ(originOf(read, "TAVRIN_RIG").line, 2);
  EXPECT_EQ(originOf(read, "TAVRIN_PORT").source, SettingSource::DEFAULT);
  // The streamed part is evaluated only when the check fails, and then there is a first message to
  // show.
  EXPECT_TRUE(read.messages.empty()) << read.messages[0];
}

TEST(SettingsReading, NoFileIsNoSettingsAndNothingToTell) {
  TempFolder folder;
  SettingsRead read = readWith(folder, {});
  EXPECT_TRUE(read.messages.empty());
  // row.value is a pointer to member, so this loop also covers settings added to the table later.
  for (const SettingRow& row : settingTable()) EXPECT_EQ(read.values.*(row.value), "") << row.name;
}

// A value the file gave that its setting refuses is told with the file's line.
TEST(SettingsReading, ARefusedValueOfTheFileIsToldWithItsLine) {
  TempFolder folder;
  folder.write("tavrin.conf", "\nTAVRIN_PTT=vox\nTAVRIN_RIG=3073\n");
  SettingsRead read = readWith(folder, {{"TAVRIN_RIG", "3073"}});
  std::vector<std::string> messages = {"TAVRIN_PTT=vox: not a PTT line", "TAVRIN_PTT_LEAD=x: not a time",
                                       "TAVRIN_RIG=3073: not a rig", "The simulated port is used instead."};
  placeFileSettings(read, messages);
  EXPECT_EQ(messages, (std::vector<std::string>{"tavrin.conf line 2: TAVRIN_PTT=vox: not a PTT line",
                                                "TAVRIN_PTT_LEAD=x: not a time", "TAVRIN_RIG=3073: not a rig",
                                                "The simulated port is used instead."}));
}

// A setting left unset is reported with its default where it has one, as TAVRIN_PORT=sim, although
// the value read stays empty.
TEST(SettingsReading, TheReportGivesEachValueAndWhereItCameFrom) {
  TempFolder folder;
  folder.write("tavrin.conf", "# station\nTAVRIN_SPACING=wide\n");
  SettingsRead read = readWith(folder, {{"TAVRIN_RIG", "rigctld"}});
  std::string report = settingsReport(read);
  size_t lines = 0;
  // The comparison adds 1 for a newline and 0 otherwise; the total must come to one line per
  // setting.
  for (char c : report) lines += c == '\n';
  EXPECT_EQ(lines, settingTable().size());
  for (const char* line : {"TAVRIN_SPACING=wide               tavrin.conf line 2\n",
                           "TAVRIN_RIG=rigctld                environment\n",
                           "TAVRIN_PORT=sim                   default\n",
                           "TAVRIN_RX=                        default (not set)\n"})
    EXPECT_NE(report.find(line), std::string::npos) << line << report;
}

class HostileSettingsFile : public ::testing::TestWithParam<testing::HostileCase> {};

// Whatever tavrin.conf is, it is looked at without waiting and read within
// bounds; what is not a plain file of settings is told and nothing is set.
TEST_P(HostileSettingsFile, IsToldAndSkippedWithoutWaiting) {
  TempFolder folder;
  std::filesystem::path made = testing::makeHostilePath(GetParam().kind, folder, "tavrin.conf");
  std::filesystem::path conf = folder.path() / "tavrin.conf";
  // Some kinds are made at a path outside the folder's tavrin.conf; the link lets the reader meet
  // them under the name it looks for.
  if (made != conf) std::filesystem::create_symlink(made, conf);  // a device named from the folder
  SettingsRead read = readWith(folder, {});
  for (const SettingRow& row : settingTable()) EXPECT_EQ(read.values.*(row.value), "") << row.name;
  // Both of these simply read as no bytes, which is the same as a file without settings, so
  // nothing is told.
  bool quiet = GetParam().kind == testing::Hostile::EMPTY || GetParam().kind == testing::Hostile::DEV_NULL;
  if (quiet) {
    EXPECT_TRUE(read.messages.empty()) << read.messages[0];
    return;
  }
  // An ASSERT, since the lines below index the first message.
  ASSERT_EQ(read.messages.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(read.messages[0].rfind("tavrin.conf is ", 0), 0u) << read.messages[0];
  EXPECT_NE(read.messages[0].find("; its settings are not used"), std::string::npos) << read.messages[0];
}

INSTANTIATE_TEST_SUITE_P(Paths, HostileSettingsFile, ::testing::ValuesIn(testing::hostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin
