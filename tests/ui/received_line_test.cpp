// What was received stays in sight on row 20, and the transcript file of
// what was keyed and decoded.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/screen_flow.h"
#include "core/station.h"
#include "core/transcript_file.h"
#include "cw/generate/signal_generator.h"
#include "cw/listen/reception/received_line.h"
#include "cw/send/send_buffer.h"
#include "support/faulty_file_calls.h"
#include "ui/keyed_text.h"

namespace tavrin::testing {
namespace {

class OperatingRecordTest : public ::testing::Test {
 protected:
  OperatingRecordTest() {
    station().menuItem = 13;
    station().workingCall = "K2XYZ ";
    w.clock.setUtcNow(2026, 12, 24, 18, 3, 10);
  }
  Station& station() { return *w.station; }
  const ScreenModel& screen() { return w.console.screen(); }
  void key(int64_t afterMicros, const std::string& k) { w.console.keyAfter(afterMicros, k); }
  void run() {
    try {
      tavrin::runScreens(station(), Screen::MAIN_MENU);
    } catch (const SimulationEnded&) {
    }
  }
  // F9 after `afterMicros`, the other station sending `text` at 20 WPM, and
  // a key (consumed) once it has finished.
  void receive(int64_t afterMicros, const std::string& text) {
    KeyedStreamOptions signal;
    signal.text = text;
    signal.leadInSeconds = 0.2;
    std::vector<LineSegment> line = generateKeyedStream(signal);
    w.port->setReceiveScript(line);
    int64_t length = 0;
    for (const LineSegment& s : line) length += s.durationMicros;
    key(afterMicros, extendedKey(scan::F9));
    key(length + seconds(1), "q");
  }
  std::string row(int number) {
    std::string text = screen().rowText(number);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  std::vector<std::string> transcriptLines() {
    std::istringstream in(w.folder.read("transcript.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  WatchedStation w;
};

TEST_F(OperatingRecordTest, RowTwentyKeepsTheReceivedLineWhileAnswering) {
  receive(seconds(1), "K2XYZ NAME BOB QTH BOSTON");
  key(seconds(1), "R");
  run();
  EXPECT_EQ(row(20), "K2XYZ NAME BOB QTH BOSTON");
  EXPECT_EQ(w.keying().back().keyed, ".-.") << "the answer was keyed";
  EXPECT_TRUE(station().console.abortKeyTrapOn());
}

TEST_F(OperatingRecordTest, NextReceptionStartsWithTheRowBlank) {
  receive(seconds(1), "NAME BOB");
  // A second reception that hears nothing: it keeps nothing to show.
  key(seconds(1), extendedKey(scan::F9));
  key(seconds(1), "q");
  run();
  EXPECT_EQ(row(20), "");
  EXPECT_EQ(w.console.windowText(), "");
}

TEST(ReceivedLine, BlankedAsAReceptionBegins) {
  SimStation s;
  s.station.receivedText = "NAME BOB";
  showReceivedLine(s.station);
  ASSERT_EQ(s.screen().rowText(20).substr(0, 8), "NAME BOB");
  beginReceivedLine(s.station);
  EXPECT_EQ(s.screen().rowText(20), std::string(80, ' '));
  EXPECT_EQ(s.station.receivedText, "");
}

TEST_F(OperatingRecordTest, LeavingKeyboardModeBlanksTheRow) {
  receive(seconds(1), "QTH BOSTON");
  key(seconds(1), extendedKey(scan::UP));
  run();
  EXPECT_FALSE(station().console.abortKeyTrapOn()) << "keyboard mode was not left";
  EXPECT_EQ(row(20), "");
  EXPECT_EQ(station().receivedText, "");
}

TEST_F(OperatingRecordTest, RowTwentyIsBlankWhenNothingWasReceived) {
  run();
  EXPECT_EQ(row(20), "");
  key(seconds(1), "E");
  run();
  EXPECT_EQ(row(20), "");
}

TEST(ReceivedLine, IsTheLastEightyCharacters) {
  EXPECT_EQ(lastReceivedLine(""), "");
  EXPECT_EQ(lastReceivedLine("CQ DE K2XYZ "), "CQ DE K2XYZ ");
  std::string eighty(80, 'A');
  EXPECT_EQ(lastReceivedLine(eighty), eighty);
  EXPECT_EQ(lastReceivedLine("XYZ" + eighty), eighty);
}

TEST_F(OperatingRecordTest, LongReceptionShowsItsLastEightyCharacters) {
  std::string sent;
  for (int word = 0; word < 20; ++word) sent += (word ? " " : "") + std::string("PARIS") + char('A' + word);
  receive(seconds(1), sent);
  run();
  std::string decoded = sent + " ";  // the word blank after the last character
  EXPECT_EQ(screen().rowText(20), decoded.substr(decoded.size() - 80));
}

TEST_F(OperatingRecordTest, TranscriptHasALinePerTransmissionAndReception) {
  station().transcript.setPath(w.folder.path() / "transcript.txt");
  key(seconds(1), extendedKey(scan::F6));  // the over macro: K2XYZ DE W1AW \KN
  receive(seconds(20), "W1AW DE K2XYZ");  // the over takes some 11 s
  key(seconds(1), "r");
  key(millis(10), " ");
  key(millis(10), "]");
  key(seconds(5), extendedKey(scan::UP));
  run();
  std::vector<std::string> lines = transcriptLines();
  ASSERT_EQ(lines.size(), 3u) << w.folder.read("transcript.txt");
  EXPECT_EQ(lines[0], "2026-12-24 18:03:11 TX K2XYZ DE W1AW \\KN");  // no trailing blank
  const std::regex stamp("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ");
  EXPECT_TRUE(std::regex_search(lines[1].substr(0, 20), stamp)) << lines[1];
  EXPECT_EQ(lines[1].substr(20), "RX W1AW DE K2XYZ");
  EXPECT_EQ(lines[2].substr(20), "TX R \\SK");
  EXPECT_LT(lines[0].substr(0, 19), lines[1].substr(0, 19));
  EXPECT_LT(lines[1].substr(0, 19), lines[2].substr(0, 19));
}

TEST_F(OperatingRecordTest, TranscriptLineEndsWhenTheSendingRunsDry) {
  station().transcript.setPath(w.folder.path() / "transcript.txt");
  key(seconds(1), "e");
  key(millis(10), "e");  // typed while the first is keyed: the same sending
  run();  // still in keyboard mode
  EXPECT_EQ(w.folder.read("transcript.txt"), "2026-12-24 18:03:11 TX EE\n");
}

struct TranscriptLinesCase {
  const char* name;
  std::string before;  // the file as an earlier run left it
  std::vector<std::pair<double, std::string>> keys;  // seconds after the one before, key
  std::vector<std::string> lines;  // the file's lines afterwards, without their times
};

class TranscriptLinesTest : public OperatingRecordTest, public ::testing::WithParamInterface<TranscriptLinesCase> {};

// One TX line per sending, one RX line per reception that decoded something,
// and a run always starts on a new line.
TEST_P(TranscriptLinesTest, OneLinePerSendingAndPerReceptionHeard) {
  const TranscriptLinesCase& c = GetParam();
  if (!c.before.empty()) w.folder.write("transcript.txt", c.before);
  station().config.memory1 = "MEM ONE ";
  station().config.memory2 = "MEM TWO ";
  station().transcript.setPath(w.folder.path() / "transcript.txt");
  for (const auto& [after, k] : c.keys) key(seconds(after), k);
  run();
  std::vector<std::string> lines;
  // This run's lines without their times; an earlier run's as they are.
  for (const std::string& line : transcriptLines())
    lines.push_back(line.compare(0, 10, "2026-12-24") == 0 && line.compare(11, 2, "18") == 0 ? line.substr(20) : line);
  EXPECT_EQ(lines, c.lines) << w.folder.read("transcript.txt");
}

const TranscriptLinesCase kTranscriptLines[] = {
    {"TwoTypedSendingsTwoLines", "", {{1, "e"}, {3, "t"}}, {"TX E", "TX T"}},
    {"MacroThenTypedText", "", {{1, extendedKey(scan::F5)}, {15, "r"}}, {"TX K2XYZ DE W1AW", "TX R"}},
    {"MacrosOneAfterTheOther", "", {{1, extendedKey(scan::F7)}, {5, extendedKey(scan::F8)}}, {"TX MEM ONE", "TX MEM TWO"}},
    {"ReceptionThatHeardNothingWritesNone", "", {{1, "e"}, {2, extendedKey(scan::F9)}, {2, "q"}, {2, "t"}},
     {"TX E", "TX T"}},
    {"UnfinishedLineOfACrashedRun", "2026-12-24 15:25:30 TX PAR", {{1, "e"}},
     {"2026-12-24 15:25:30 TX PAR", "TX E"}},
    {"FinishedFileGoesOn", "2026-12-24 15:25:30 TX PARIS\n", {{1, "e"}}, {"2026-12-24 15:25:30 TX PARIS", "TX E"}},
};

INSTANTIATE_TEST_SUITE_P(Transcript, TranscriptLinesTest, ::testing::ValuesIn(kTranscriptLines),
                         [](const ::testing::TestParamInfo<TranscriptLinesCase>& info) { return std::string(info.param.name); });

// A full disk under the transcript: the line that does not land whole is
// taken off again, so the file ends with its last whole line; told once,
// and the keying goes on.
TEST_F(OperatingRecordTest, TranscriptLineThatDoesNotLandWholeIsCutBack) {
  const std::string before = "2026-12-24 15:25:30 TX CQ\n";
  w.folder.write("transcript.txt", before);
  FaultyFileCalls faulty;
  station().fileCalls = &faulty;
  station().transcript.setPath(w.folder.path() / "transcript.txt");
  key(seconds(1), "e");
  key(seconds(3), "t");
  faulty.failWritesAfter(10);  // the first line stops after 10 of its bytes
  run();
  station().fileCalls = &realFileCalls();
  EXPECT_EQ(w.folder.read("transcript.txt"), before) << "no fragment";
  EXPECT_EQ(w.keying().size(), 2u) << "every key was keyed";
  EXPECT_EQ(w.console.beeps(), 1) << "told once";
  bool told = false;
  for (const std::string& shown : w.console.windowHistory())
    told |= shown.find("Transcript not written: transcript.txt could not be written (No space left") != std::string::npos;
  EXPECT_TRUE(told);
}

struct HostilePathCase {
  const char* name;
  const char* words;  // what the path is, as told
};

class TranscriptPathTest : public ::testing::TestWithParam<HostilePathCase> {};

// A transcript path that names something other than a plain file keeps no
// transcript and says so in one line; nothing is opened, so nothing waits.
TEST_P(TranscriptPathTest, IsToldAndNoTranscriptKept) {
  const HostilePathCase& c = GetParam();
  SimStation s;
  std::filesystem::path path = s.folder.path() / "target";
  std::string name = c.name;
  int listener = -1;
  if (name == "Fifo") {
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  } else if (name == "Socket") {
    listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  } else if (name == "Folder") {
    std::filesystem::create_directory(path);
  } else {
    path = "/dev/null";
  }
  std::string told = chooseTranscript(s.station, path.c_str());
  if (listener >= 0) ::close(listener);
  EXPECT_EQ(told, "TAVRIN_TRANSCRIPT: " + path.string() + " is " + c.words + ", not a file; no transcript kept");
  EXPECT_FALSE(s.station.transcript.enabled());
}

INSTANTIATE_TEST_SUITE_P(Transcript, TranscriptPathTest,
                         ::testing::Values(HostilePathCase{"Fifo", "a FIFO"}, HostilePathCase{"Socket", "a socket"},
                                           HostilePathCase{"Folder", "a folder"},
                                           HostilePathCase{"DevNull", "a character device"}),
                         [](const ::testing::TestParamInfo<HostilePathCase>& info) { return std::string(info.param.name); });

// The same path turned into a FIFO after it was chosen: still never opened
// for writing, told once, and every key keyed.
TEST_F(OperatingRecordTest, TranscriptPathThatBecameAFifoNeverHoldsTheKeying) {
  std::filesystem::path path = w.folder.path() / "later";
  station().transcript.setPath(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  key(seconds(1), "e");
  key(seconds(3), "t");
  run();
  EXPECT_EQ(w.keying().size(), 2u);
  EXPECT_EQ(w.console.beeps(), 1);
  EXPECT_FALSE(station().transcript.enabled());
}

TEST_F(OperatingRecordTest, SendingOutsideKeyboardModeStaysOutOfTheTranscript) {
  // As the calibration sends, off the air, with the abort trap off.
  station().transcript.setPath(w.folder.path() / "transcript.txt");
  station().sendBuffer = "PARIS";
  ASSERT_TRUE(w.runUntilDone(sendBufferedText));
  EXPECT_FALSE(w.folder.exists("transcript.txt"));
}

TEST_F(OperatingRecordTest, TranscriptThatCannotBeWrittenIsToldOnceAndKeyingGoesOn) {
  // A folder nobody may write in; procfs refuses new files even to root, for
  // whom a read-only mode bit means nothing.
  std::filesystem::path folder = w.folder.path() / "read-only";
  std::filesystem::create_directory(folder);
  ::chmod(folder.c_str(), 0555);
  if (::geteuid() == 0) folder = "/proc";
  station().transcript.setPath(folder / "transcript.txt");
  key(seconds(1), "e");
  key(seconds(3), "t");
  key(seconds(3), extendedKey(scan::F9));
  key(seconds(3), "q");
  key(seconds(3), "e");
  run();
  EXPECT_EQ(w.console.beeps(), 1) << "told once";
  EXPECT_EQ(w.keying().size(), 3u) << "every key was keyed";
  EXPECT_FALSE(std::filesystem::exists(folder / "transcript.txt"));
  bool told = false;
  for (const std::string& shown : w.console.windowHistory())
    told |= shown.find("Transcript not written: transcript.txt could not be written") != std::string::npos;
  EXPECT_TRUE(told);
  ::chmod((w.folder.path() / "read-only").c_str(), 0755);
}

struct TranscriptChoiceCase {
  const char* name;
  const char* setting;
  const char* file;  // "" for none; a relative name is in the station folder
};

class TranscriptChoiceTest : public ::testing::TestWithParam<TranscriptChoiceCase> {};

TEST_P(TranscriptChoiceTest, FollowsTheSetting) {
  SimStation s;
  chooseTranscript(s.station, GetParam().setting);
  std::filesystem::path expected = GetParam().file;
  if (expected.is_relative() && !expected.empty()) expected = s.station.folder / expected;
  EXPECT_EQ(s.station.transcript.path(), expected);
  EXPECT_EQ(s.station.transcript.enabled(), !expected.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Transcript, TranscriptChoiceTest,
    ::testing::Values(TranscriptChoiceCase{"Unset", nullptr, "transcript.txt"},
                      TranscriptChoiceCase{"Empty", "", "transcript.txt"},
                      TranscriptChoiceCase{"None", "none", ""},
                      TranscriptChoiceCase{"AnotherFile", "/tmp/qso.txt", "/tmp/qso.txt"}),
    [](const ::testing::TestParamInfo<TranscriptChoiceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin::testing
