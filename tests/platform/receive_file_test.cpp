// The TAVRIN_RX timing file: "<level> <milliseconds>" lines, numbers in range
// or a message that says which line is wrong and why.

#include <gtest/gtest.h>

#include <iterator>

#include "platform/ports/simulated_port.h"
#include "support/sim_station.h"

namespace tavrin {
namespace {

// Checks how lines of level and length become LineSegments, and how refusals are worded.
// parseReceiveText works on text already in memory and takes the name to use in its messages,
// while loadReceiveFile starts from a path; both return false on refusal and leave the reason in
// the error string. The tests cover accepted forms first, then bad numbers, unreadable paths and
// the limits on size.
TEST(ReceiveFile, LinesBecomeSegments) {
  std::vector<LineSegment> segments;
  std::string error;
  // Mixes what must be tolerated: a comment, CRLF line ends, a tab between the numbers, an empty
  // line and leading blanks.
  ASSERT_TRUE(SimulatedPort::parseReceiveText("# a comment\r\n1 60\r\n0\t180.5\n\n  1 0.0004\n0 86400000\n", "rx.txt",
                                              segments, error))
      << error;
  // Milliseconds become whole microseconds: 180.5 gives 180500, and 0.0004 (0.4 microseconds)
  // gives 0 but keeps its segment. The longest length, 86400000, needs 64 bits.
  const LineSegment expected[] = {{1, 60000}, {0, 180500}, {1, 0}, {0, 86400000000LL}};
  // Must stop the test on a mismatch, since the loop below indexes expected by the size of
  // segments.
  ASSERT_EQ(segments.size(), std::size(expected));
  for (size_t i = 0; i < segments.size(); ++i) {
    EXPECT_EQ(segments[i].level, expected[i].level) << i;
    EXPECT_EQ(segments[i].durationMicros, expected[i].durationMicros) << i;
  }
}

TEST(ReceiveFile, OutOfRangeOrMalformedNumbersAreRefusedWithTheirLine) {
  struct Case {
    const char* line;
    const char* told;
  };
  // 1e400 is too large for a double, yet must be told as out of range and not as malformed. nan,
  // inf and 0x10, which C's strtod would accept, must count as malformed.
  const Case cases[] = {
      {"1 1e300", "the length 1e300 is out of range (0 to 86400000 milliseconds)"},
      {"1 1e400", "the length 1e400 is out of range"},
      {"0 -5", "the length -5 is out of range"},
      {"1 86400000.5", "out of range"},
      {"1 nan", "expected \"<level> <milliseconds>\""},
      {"1 inf", "expected \"<level> <milliseconds>\""},
      {"1 -inf", "expected \"<level> <milliseconds>\""},
      {"1 0x10", "expected \"<level> <milliseconds>\""},
      {"1 10ms", "expected \"<level> <milliseconds>\""},
      {"1", "expected \"<level> <milliseconds>\""},
      {"2 60", "the level 2 is neither 0 (space) nor 1 (mark)"},
      {"-1 60", "the level -1 is neither"},
      {"1e9 60", "the level 1e9 is neither"},
      {"mark 60", "expected \"<level> <milliseconds>\""},
  };
  for (const Case& c : cases) {
    std::vector<LineSegment> segments;
    std::string error;
    // A good line and a comment come first, so the bad line is the third: comment lines count in
    // the numbering.
    EXPECT_FALSE(SimulatedPort::parseReceiveText(std::string("1 60\n# fine so far\n") + c.line + "\n", "rx.txt",
                                                 segments, error))
        << c.line;
    EXPECT_EQ(error.rfind("TAVRIN_RX: rx.txt line 3: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.told), std::string::npos) << c.line << ": " << error;
  }
}

TEST(ReceiveFile, FileThatCannotBeReadIsTold) {
  testing::TempFolder folder;
  struct Case {
    const char* name;
    const char* told;
  };
  // "." joined to the temporary folder's path names the folder itself, so it exists but is no
  // file.
  for (const Case& c : {Case{"missing.txt", "cannot be opened (No such file or directory)"},
                        Case{".", "is a folder, not a file"}}) {
    std::vector<LineSegment> segments;
    std::string error;
    std::string path = (folder.path() / c.name).string();
    EXPECT_FALSE(SimulatedPort::loadReceiveFile(path, segments, error)) << c.name;
    EXPECT_EQ(error, "TAVRIN_RX: " + path + " " + c.told);
  }
}

// The file is read a piece at a time and only its levels are kept: a line
// that never ends, or more levels than a timing file gives, ends the reading.
TEST(ReceiveFile, EndlessLineOrTooManyLevelsIsRefused) {
  struct Case {
    std::string text;
    const char* told;
  };
  std::string many;
  // The <= adds one line more than the limit, so the last one, 2000001, is the one refused.
  for (size_t i = 0; i <= SimulatedPort::kMostSegments; ++i) many += "1 1\n";
  // The first text has no line end at all, and the second shows that a comment line is held to the
  // same limit.
  const Case cases[] = {
      {std::string(SimulatedPort::kLongestLine + 1, '\0'), "line 1: longer than 4096 bytes: not a timing line"},
      {"1 60\n# " + std::string(SimulatedPort::kLongestLine, '-') + "\n", "line 2: longer than 4096 bytes"},
      {many, "line 2000001: more than 2000000 levels (a longer recording belongs in a sound file)"},
  };
  for (const Case& c : cases) {
    std::vector<LineSegment> segments;
    std::string error;
    EXPECT_FALSE(SimulatedPort::parseReceiveText(c.text, "rx.txt", segments, error));
    EXPECT_EQ(error.rfind(std::string("TAVRIN_RX: rx.txt ") + c.told, 0), 0u) << error;
  }
  // The longest line there may be is still read.
  std::vector<LineSegment> segments;
  std::string error;
  // "1 60 #" is 6 bytes, so the padding brings the line to exactly kLongestLine. The last line has
  // no line end and must still give the second segment.
  std::string longest = "1 60 #" + std::string(SimulatedPort::kLongestLine - 6, ' ') + "\n0 1";
  EXPECT_TRUE(SimulatedPort::parseReceiveText(longest, "rx.txt", segments, error)) << error;
  EXPECT_EQ(segments.size(), 2u);
}

}  // namespace
}  // namespace tavrin
