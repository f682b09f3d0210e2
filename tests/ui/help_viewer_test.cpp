/*
 * Tests the help viewer in three layers. The topic tests write a small cwhelp.dat, show one topic
 * and read the text back from the screen; the index tests send keys to helpMenu and look at which
 * title ends up in row 1. The last group checks the help file in the source tree itself, field by
 * field and byte by byte. Keys are scripted before the viewer is called, and since only F10 leaves
 * the index, the other index tests end with SimulationEnded and inspect the screen left behind.
 */
#include "ui/help_viewer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/station.h"
#include "log/log_file.h"
#include "platform/setup/sim_platform.h"
#include "support/sim_station.h"

namespace tavrin {
namespace {

using testing::millis;
using testing::seconds;
using testing::SimStation;

const char* const kPrompt = "Hit any key to return to HELP Menu...";
// TAVRIN_SOURCE_DIR has to be defined by the build as a string literal.
const std::filesystem::path kShippedHelp = std::filesystem::path(TAVRIN_SOURCE_DIR) / "data" / "cwhelp.dat";

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // A text of blanks only is empty by now, so the search gives npos and the result is "".
  size_t start = text.find_first_not_of(' ');
  return start == std::string::npos ? "" : text.substr(start);
}

// Trimming hides the column in which a text starts, so tests that care about columns use rowText
// directly.
std::string row(const SimStation& s, int r) { return trimmed(s.screen().rowText(r)); }

std::string readFileBytesOfShipped() { return testing::readFileBytes(kShippedHelp); }

// Row 1 between the clock line's date (columns 1 to 10) and time (70 to 78).
std::string titleRow(const SimStation& s) { return trimmed(s.screen().rowText(1).substr(10, 59)); }

// The clock line as the key reader keeps it on every screen it waits on.
std::string clockLine(const SimStation& s) {
  std::string text = s.screen().rowText(1);
  // Columns 1 to 10 hold the date and columns 70 to 78 the time; the bar keeps the two apart in a
  // failure message.
  return text.substr(0, 10) + "|" + text.substr(69, 9);
}
std::string expectedClockLine(SimStation& s) {
  // Five characters of hours and minutes plus " UTC" make the nine characters that clockLine cuts
  // out.
  return s.station.devices.dateText() + "|" + s.station.devices.timeText().substr(0, 5) + " UTC";
}

// As when the viewer is entered from the main menu: the clock line has been
// written before; the viewer's screens get it back all the same.
void clockAlreadyShown(SimStation& s) {
  s.station.shownDate = s.station.devices.dateText();
  s.station.shownMinute = s.station.devices.timeText().substr(0, 5);
}

// Lines joined with CR LF, as the data files are written.
std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// A set, because a directory is listed in no fixed order and two snapshots must compare equal when
// the names are the same.
std::set<std::string> folderNames(const SimStation& s) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(s.folder.path()))
    names.insert(entry.path().filename().string());
  return names;
}

// What a topic screen shows between the title's blank line and the two blank
// lines before the prompt.  The viewer waits for its key at the end; the test
// gives it one.
struct ShownTopic {
  std::string title;
  std::vector<std::string> lines;
  bool promptFound = false;
};

// Shows one topic from start to finish and takes the screen apart afterwards. The prompt row is
// the anchor: the text runs from row 3 to three rows above it. Two lines of text fill rows 3 and
// 4, rows 5 and 6 are blank and the prompt is in row 7.
ShownTopic showTopic(SimStation& s, const std::string& title) {
  clockAlreadyShown(s);
  // Has to be scripted before the call, which does not return until it has read a key.
  s.console().keyAfter(millis(100), "x");
  showHelpTopic(s.station, title);
  ShownTopic shown;
  shown.title = titleRow(s);
  EXPECT_EQ(clockLine(s), expectedClockLine(s)) << "the clock line on the topic's screen";
  // Rows count from 1, so 0 means that no prompt was found.
  int promptRow = 0;
  for (int r = 1; r <= kRows; ++r)
    if (row(s, r) == kPrompt) promptRow = r;
  shown.promptFound = promptRow > 0;
  // For an empty topic the prompt is in row 5 and the loop does not run; with no prompt the bound
  // is negative and no lines are collected either.
  for (int r = 3; r < promptRow - 2; ++r) shown.lines.push_back(row(s, r));
  // Without a prompt the rows above it would have numbers below 1.
  if (promptRow > 0) {
    EXPECT_EQ(row(s, promptRow - 1), "");
    EXPECT_EQ(row(s, promptRow - 2), "");
  }
  EXPECT_TRUE(s.console().scriptDone()) << "the topic waits for one key";
  return shown;
}

// --- the help reader ---

struct ReaderCase {
  const char* name;
  // Lines of the file, each to be ended with CR LF; shown holds the screen rows expected from
  // them.
  std::vector<std::string> file;
  std::vector<std::string> shown;
};

// A topic runs from a field equal to its title up to the next END. The match is exact, so "speed"
// and "Speeds" are passed over, and a comma outside quotes starts a new row: "slow, fast" takes
// two rows.
TEST(HelpTopic, FieldsAreShownLineByLine) {
  const ReaderCase cases[] = {
      {"a comma splits a line", {"Speed", "slow, fast", "END"}, {"slow", "fast"}},
      {"an empty line is kept", {"Speed", "one", "", "two", "END"}, {"one", "", "two"}},
      {"leading blanks are dropped", {"Speed", "    four", "\tand a tab", "END"}, {"four", "and a tab"}},
      {"a quoted line keeps its comma", {"Speed", "\"5, 10 or 20\"", "END"}, {"5, 10 or 20"}},
      {"the first exact title counts", {"speed", "no", "END", "Speeds", "no", "END", "Speed", "yes", "END"},
       {"yes"}},
      {"fields outside topics are not shown", {"notes", "Speed", "in", "END", "after", "Port", "x", "END"},
       {"in"}},
      {"an empty topic", {"Speed", "END"}, {}},
  };
  for (const ReaderCase& c : cases) {
    SimStation s;
    s.folder.write("cwhelp.dat", crlf(c.file));
    ShownTopic shown = showTopic(s, "Speed");
    EXPECT_EQ(shown.title, "Speed") << c.name;
    EXPECT_EQ(shown.lines, c.shown) << c.name;
    EXPECT_TRUE(shown.promptFound) << c.name;
  }
}

TEST(HelpTopic, TitleIsCentred) {
  SimStation s;
  s.folder.write("cwhelp.dat", crlf({"Special Characters", "x", "END"}));
  showTopic(s, "Special Characters");
  EXPECT_EQ(s.screen().rowText(3).substr(0, 1), "x") << "text starts in column 1";
  // Index 30 is column 31.
  EXPECT_EQ(s.screen().rowText(1).find("Special Characters"), 30u) << "column 40 - 18/2 = 31";
}

struct MissingCase {
  const char* name;
  const char* file;  // nullptr: no cwhelp.dat at all
  std::vector<std::string> shown;
};

// A failure is reported as a line of text on the normal topic screen, after any text already
// shown, and the prompt still follows. A last line without a line end is shown as well.
TEST(HelpTopic, MissingPartsGiveOneLineAndLeaveFilesAlone) {
  const MissingCase cases[] = {
      {"no help file", nullptr, {"The help file cwhelp.dat could not be opened."}},
      {"no such topic", "Port\r\nabout the port\r\nEND\r\n",
       {"There is no help on \"Speed\" in cwhelp.dat."}},
      {"topic without END", "Speed\r\nfast\r\nslow\r\n",
       {"fast", "slow", "The help on \"Speed\" ends without END in cwhelp.dat."}},
      {"topic without END or line end", "Speed\r\nfast",
       {"fast", "The help on \"Speed\" ends without END in cwhelp.dat."}},
      {"empty file", "", {"There is no help on \"Speed\" in cwhelp.dat."}},
  };
  for (const MissingCase& c : cases) {
    SimStation s;
    // A null pointer leaves the folder without the file, while "" writes an empty one; the two
    // cases give different messages.
    if (c.file) s.folder.write("cwhelp.dat", c.file);
    // Compared after the topic is shown: looking for a help file that is not there must not create
    // one.
    std::set<std::string> before = folderNames(s);
    ShownTopic shown = showTopic(s, "Speed");
    EXPECT_EQ(shown.lines, c.shown) << c.name;
    EXPECT_TRUE(shown.promptFound) << c.name;
    EXPECT_EQ(folderNames(s), before) << c.name;
    if (c.file) {
      EXPECT_EQ(s.folder.read("cwhelp.dat"), c.file) << c.name;
    }
  }
}

// The first key shows the line for a missing topic, the second returns to the index, and the
// script runs out while the index waits, so the index is what remains on the screen.
TEST(HelpTopic, MissingTopicGoesBackToTheIndex) {
  SimStation s;
  s.folder.write("cwhelp.dat", crlf({"Port", "x", "END"}));
  clockAlreadyShown(s);
  s.console().keyAfter(millis(100), "s");  // Speed: not in the file
  s.console().keyAfter(millis(100), "x");  // any key
  EXPECT_THROW(helpMenu(s.station), SimulationEnded);
  EXPECT_EQ(titleRow(s), "Main Menu Functions");
  EXPECT_EQ(clockLine(s), expectedClockLine(s));
  EXPECT_EQ(row(s, 23), "Hit indicated key for function...");
}

TEST(HelpTopic, InstalledCopyWhenTheFolderHasNone) {
  testing::TempFolder installed;
  installed.write("cwhelp.dat", crlf({"Speed", "installed", "END"}));
  {
    SimStation s;
    // The station's own folder has no cwhelp.dat here, so the installed copy is used.
    s.station.installedHelpFile = installed.path() / "cwhelp.dat";
    EXPECT_EQ(showTopic(s, "Speed").lines, std::vector<std::string>{"installed"});
  }
  {
    SimStation s;
    s.station.installedHelpFile = installed.path() / "cwhelp.dat";
    // With both files present, the copy in the station's folder wins.
    s.folder.write("cwhelp.dat", crlf({"Speed", "own copy", "END"}));
    EXPECT_EQ(showTopic(s, "Speed").lines, std::vector<std::string>{"own copy"});
  }
  {
    SimStation s;
    // When neither file can be opened, the message names cwhelp.dat and not the installed path.
    s.station.installedHelpFile = installed.path() / "missing.dat";
    EXPECT_EQ(showTopic(s, "Speed").lines,
              std::vector<std::string>{"The help file cwhelp.dat could not be opened."});
  }
}

// The same station shows the topic twice with an edit in between; text kept from the first reading
// would give "first" again.
TEST(HelpTopic, FileIsReadAfreshForEveryTopic) {
  SimStation s;
  s.folder.write("cwhelp.dat", crlf({"Speed", "first", "END"}));
  EXPECT_EQ(showTopic(s, "Speed").lines, std::vector<std::string>{"first"});
  s.folder.write("cwhelp.dat", crlf({"Speed", "edited", "END"}));
  EXPECT_EQ(showTopic(s, "Speed").lines, std::vector<std::string>{"edited"});
}

// --- the index ---

TEST(HelpIndex, ScrolledIntoTheWindow) {
  SimStation s;
  // Starts in graphics mode so that the switch to text mode can be seen.
  s.console().setDisplayMode(DisplayMode::GRAPHICS);
  clockAlreadyShown(s);
  // No key is scripted, so the viewer stops at its first wait with the index fully drawn.
  EXPECT_THROW(helpMenu(s.station), SimulationEnded);
  EXPECT_EQ(s.screen().displayMode(), DisplayMode::TEXT);
  EXPECT_EQ(s.screen().windowTop(), 1);
  // The window ends at row 24, which keeps row 25 out of the scrolling.
  EXPECT_EQ(s.screen().windowBottom(), 24);
  EXPECT_EQ(titleRow(s), "Main Menu Functions");
  EXPECT_EQ(clockLine(s), expectedClockLine(s));
  EXPECT_EQ(row(s, 23), "Hit indicated key for function...");
  EXPECT_EQ(row(s, 24), "");
  EXPECT_EQ(row(s, 25), "");
  // The lines are centred by the rule used for titles: 40 - 58/2 = 11. The find result 13 is
  // column 14, three characters into the line.
  EXPECT_EQ(s.screen().rowText(2).find("<M>ycall"), 13u) << "58-character lines start in column 11";
  testing::expectGoldenScreen(s.screen(), "help_index");
}

struct KeyCase {
  std::string key;    // as readKey gives it
  const char* shown;  // row 1 afterwards: a topic title, or the index's first row
};

// Letters work in either case, and + does the same as F12. Keys with no topic leave the index on
// the screen.
TEST(HelpIndex, KeysChooseTopics) {
  const std::string index = "Main Menu Functions";
  const KeyCase cases[] = {
      {"M", "Mycall"},
      {"m", "Mycall"},
      {"q", "Quit"},  // a topic, not the way out
      {"i", "Sidetone"},
      {"e", "Weight"},
      {"a", "Save"},
      {"1", "Memory 1"},
      {"2", "Memory 2"},
      {"*", "Special Characters"},
      {"b", "Band Map"},
      {"+", "Log QSO"},
      {extendedKey(scan::F12), "Log QSO"},
      {extendedKey(scan::F1), "Abort Sending"},
      {extendedKey(scan::F2), "3 x 3 CQ"},
      {extendedKey(scan::F3), "Send Custom CQ"},
      {extendedKey(scan::F7), "Send Memory 1"},
      {extendedKey(scan::F9), "CW Receive"},
      {extendedKey(scan::F11), index.c_str()},
      {extendedKey(scan::UP), index.c_str()},
      {extendedKey(scan::HOME), index.c_str()},
      {"\r", index.c_str()},
      {"\b", index.c_str()},
      {"z", index.c_str()},
      {"3", index.c_str()},
  };
  for (const KeyCase& c : cases) {
    SimStation s;
    // The shipped file has all the topics, so each title in the table can really be shown.
    s.folder.write("cwhelp.dat", readFileBytesOfShipped());
    clockAlreadyShown(s);
    s.console().keyAfter(millis(100), c.key);
    // After a topic key the viewer waits once more with no key left, so the topic's title is still
    // in row 1 when the exception comes.
    EXPECT_THROW(helpMenu(s.station), SimulationEnded) << "only F10 leaves";
    // The scan code is printed because an extended key is not readable as text.
    EXPECT_EQ(titleRow(s), c.shown) << "key " << scanCodeOf(c.key) << " '" << c.key << "'";
  }
}

TEST(HelpIndex, F10LeavesInGraphicsMode) {
  SimStation s;
  s.console().keyAfter(millis(100), extendedKey(scan::F10));
  EXPECT_EQ(helpMenu(s.station), Screen::MAIN_MENU);
  EXPECT_EQ(s.screen().displayMode(), DisplayMode::GRAPHICS);
  // One bare line end per row: the index has been cleared away.
  EXPECT_EQ(s.screen().dumpText(), std::string(kRows, '\n'));
}

TEST(HelpIndex, TopicThenAnyKeyDrawsTheIndexAgain) {
  SimStation s;
  s.folder.write("cwhelp.dat", crlf({"Quit", "leaves the program", "END"}));
  s.console().keyAfter(millis(100), "q");
  // The topic must swallow this key. The F10 after it then reaches the index, the one place where
  // it leaves the viewer.
  s.console().keyAfter(millis(100), extendedKey(scan::UP));  // any key, extended too
  s.console().keyAfter(millis(100), extendedKey(scan::F10));
  EXPECT_EQ(helpMenu(s.station), Screen::MAIN_MENU);
}

// The key that ends a blanking arrives raw, neither upper-cased nor turned into a token. Only keys
// that already match the index as they stand choose a topic.
TEST(HelpIndex, WakingKeyAfterBlankingIsTakenAsTyped) {
  struct WakeCase {
    std::string key;
    const char* topic;  // nullptr: nothing chosen, the screen stays blank
  };
  const WakeCase cases[] = {
      {"q", nullptr},                     // not upper-cased: chooses nothing
      {extendedKey(scan::F1), nullptr},   // raw extended key: no token
      {extendedKey(scan::F10), nullptr},  // does not leave either
      {"Q", "Quit"},                      // typed as listed
      {"*", "Special Characters"},
  };
  for (const WakeCase& c : cases) {
    SimStation s;
    s.folder.write("cwhelp.dat", crlf({"Quit", "x", "END", "Special Characters", "y", "END"}));
    // 351 idle seconds are enough for the screen to blank before the key comes.
    s.console().keyAt(s.now() + seconds(351), c.key);
    EXPECT_THROW(helpMenu(s.station), SimulationEnded);
    // Stays OFF even in the cases where a topic is then shown.
    EXPECT_EQ(s.station.displayState, "OFF");
    std::string shown = s.screen().dumpText();
    EXPECT_EQ(shown.find("Main Menu Functions"), std::string::npos) << "the index is not drawn again";
    if (c.topic) {
      EXPECT_NE(s.screen().rowText(1).find(c.topic), std::string::npos) << c.key;
      EXPECT_NE(shown.find(kPrompt), std::string::npos) << c.key;
    } else {
      EXPECT_EQ(shown.find(kPrompt), std::string::npos) << scanCodeOf(c.key);
      // Row 23 is where the index has its prompt line.
      EXPECT_EQ(row(s, 23), "") << scanCodeOf(c.key);
    }
  }
}

// --- the help file shipped with the program ---

TEST(ShippedHelpFile, EveryTopicIsThereWithItsEnd) {
  const std::vector<std::string> titles = helpTopicTitles();
  // The number is fixed here on purpose of the check: adding or removing a topic means changing it
  // too.
  ASSERT_EQ(titles.size(), 27u);
  std::set<std::string> titleSet(titles.begin(), titles.end());

  // Binary mode passes the CR LF pairs on unchanged on platforms that would otherwise translate
  // them.
  std::FILE* file = std::fopen(kShippedHelp.c_str(), "rb");
  ASSERT_NE(file, nullptr) << kShippedHelp;
  // Walk the fields: outside a topic only preamble text; inside one, no
  // field may equal a title (it would be taken as that topic's start).
  std::set<std::string> found;
  // Title of the topic being walked, empty between topics.
  std::string inside;
  // Counts fields and not lines of the file, since a line split by a comma takes two rows on the
  // screen.
  int lineCount = 0;
  while (hasDataLeft(file)) {
    std::string field = readField(file);
    if (inside.empty()) {
      if (titleSet.count(field)) {
        EXPECT_FALSE(found.count(field)) << "topic twice: " << field;
        found.insert(field);
        inside = field;
        lineCount = 0;
      }
      EXPECT_NE(field, "END") << "END outside a topic";
      continue;
    }
    if (field == "END") {
      // Title, blank, text, two blanks and the prompt fit the 24-row screen
      // without the title scrolling away.
      EXPECT_LE(lineCount, 18) << inside << " is longer than one screen";
      inside.clear();
      continue;
    }
    EXPECT_FALSE(titleSet.count(field)) << "a line of \"" << inside << "\" is the title " << field;
    // Keeps a field that starts in column 1 within the 80 columns of a row.
    EXPECT_LE(field.size(), 78u) << "in " << inside << ": " << field;
    ++lineCount;
  }
  std::fclose(file);
  // A title still held here means that the file ran out before the END of that topic.
  EXPECT_EQ(inside, "") << "topic without END";
  for (const std::string& title : titles) EXPECT_TRUE(found.count(title)) << "no topic " << title;
}

TEST(ShippedHelpFile, CarriageReturnLineEnds) {
  std::string bytes = readFileBytesOfShipped();
  // Must stop the test, because size() - 2 would wrap around for an empty file and substr would
  // throw.
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The two checks work in both directions: each LF needs a CR before it and each CR an LF after
    // it. The index tests keep the first and last byte from reaching outside the string.
    if (bytes[i] == '\n') {
      ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare line feed at byte " << i;
    }
    if (bytes[i] == '\r') {
      ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "bare carriage return at byte " << i;
    }
    // Plain char may be signed, and a byte above 127 would then be reported as a negative number.
    unsigned char ch = static_cast<unsigned char>(bytes[i]);
    ASSERT_TRUE(ch == '\r' || ch == '\n' || (ch >= 32 && ch < 127)) << "byte " << int(ch) << " at " << i;
  }
}

TEST(ShippedHelpFile, ShownTopic) {
  SimStation s;
  // The station's folder holds no help file, so the shipped one is read as the installed copy.
  s.station.installedHelpFile = kShippedHelp;
  ShownTopic shown = showTopic(s, "Log QSO");
  EXPECT_EQ(shown.title, "Log QSO");
  EXPECT_FALSE(shown.lines.empty());
  testing::expectGoldenScreen(s.screen(), "help_topic_log_qso");
}

}  // namespace
}  // namespace tavrin
