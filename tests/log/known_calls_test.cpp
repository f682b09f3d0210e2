// The calls the station knows for the skimmer: a list of active calls one a
// line, and the calls of log.dat; a path that is no plain file is told,
// never read or waited on.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "log/known_calls.h"
#include "support/sim_station.h"

namespace tavrin {
namespace {

using testing::TempFolder;

TEST(KnownCallsTest, ReadsAListOfCallsOneALineWithCommentsAndAnyLineEnd) {
  TempFolder folder;
  folder.write("MASTER.SCP", "# Super check partial\r\nK2XYZ\r\n  ea8/oh2abc \n\nW3LPL/4\n#W1AW\nG4ABC");
  KnownCalls known;
  std::string problem;
  ASSERT_TRUE(known.addList((folder.path() / "MASTER.SCP").string(), problem)) << problem;
  for (const char* call : {"K2XYZ", "EA8/OH2ABC", "W3LPL/4", "G4ABC"}) EXPECT_TRUE(known.contains(call)) << call;
  EXPECT_FALSE(known.contains("W1AW"));
  EXPECT_FALSE(known.contains("K2XY"));
  EXPECT_EQ(known.size(), 4u);
}

TEST(KnownCallsTest, AListThatIsNoPlainFileIsToldAndNotRead) {
  TempFolder folder;
  const std::string fifo = (folder.path() / "calls").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  KnownCalls known;
  std::string problem;
  EXPECT_FALSE(known.addList(fifo, problem));
  EXPECT_NE(problem.find("FIFO"), std::string::npos) << problem;
  EXPECT_FALSE(known.addList((folder.path() / "missing").string(), problem));
  EXPECT_EQ(known.size(), 0u);
}

TEST(KnownCallsTest, TheLogsCallsAreKnownAndAMissingLogIsNoProblem) {
  TempFolder folder;
  folder.write("log.dat", "CALL\r\nNAME\r\nCITY\r\nSTATE\r\nDATE\r\nTIME\r\nREPORT\r\nNOTES\r\n"
                          "K2XYZ\r\nBOB\r\nTOWN\r\nNY\r\n01-02-2026\r\n1200\r\n599\r\n\r\n"
                          "DL1ABC\r\nHANS\r\nBERLIN\r\nDX\r\n01-02-2026\r\n1205\r\n579\r\n\r\n");
  KnownCalls known;
  std::string problem;
  ASSERT_TRUE(known.addLog(folder.path() / "log.dat", problem)) << problem;
  EXPECT_TRUE(known.contains("K2XYZ"));
  EXPECT_TRUE(known.contains("DL1ABC"));
  EXPECT_FALSE(known.contains("CALL"));  // the header record is no contact
  KnownCalls none;
  EXPECT_TRUE(none.addLog(folder.path() / "absent.dat", problem));
  EXPECT_EQ(none.size(), 0u);
}

}  // namespace
}  // namespace tavrin
