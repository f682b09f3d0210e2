// The temporaries a replacement leaves when a crash stops it before its
// rename are removed by the next start, finish or import: only the
// program's own (plain files by the names its writers use), and only while
// no other writer holds log.dat's lock.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "log/entry_move.h"
#include "log/leftovers.h"
#include "log/record_writer.h"
#include "log_fixture.h"
#include "platform/files/file_calls.h"

namespace tavrin {
namespace {

using namespace tavrin::testing;

// Sets up folders with a log.dat and stray files, runs the clean-up, and looks at which names are
// left. Two tests go in through completeInterruptedMove, the call that also deals with a pending
// move; the last calls removeLeftovers directly and checks its result, 0 while the log is locked
// and 1 once the leftover goes. Every folder is a new TempFolder, so no case sees the files of
// another.
TEST(Leftovers, EveryTemporaryOfTheProgramIsRemoved) {
  TempFolder folder;
  folder.write("log.dat", logBytes({contact("K1AAA")}));
  const std::string log = folder.read("log.dat");
  for (const std::string& name : leftoverNames()) folder.write(name, std::string(8 << 10, 'x'));
  std::string report;
  ASSERT_TRUE(completeInterruptedMove(folder.path(), realFileCalls(), report)) << report;
  for (const std::string& name : leftoverNames()) EXPECT_FALSE(folder.exists(name)) << name;
  EXPECT_EQ(folder.read("log.dat"), log);
  // The loops above walk the same list that the clean-up offers, so they would still pass if a
  // name were dropped from it. The fixed count catches that.
  EXPECT_EQ(leftoverNames().size(), 7u);
}

TEST(Leftovers, WhatIsNotTheProgramsOwnStays) {
  struct Case {
    const char* what;
    void (*make)(const TempFolder&);
    const char* name;
  };
  const Case cases[] = {
      {"a link named as a temporary", [](const TempFolder& f) {
         f.write("mine.txt", "x");
         std::filesystem::create_symlink(f.path() / "mine.txt", f.path() / "log.dat.new");
       }, "log.dat.new"},
      {"a folder named as one", [](const TempFolder& f) { std::filesystem::create_directory(f.path() / "temp.dat.new"); },
       "temp.dat.new"},
      {"another name", [](const TempFolder& f) { f.write("notes.new", "x"); }, "notes.new"},
      {"a note, which completes a move", [](const TempFolder& f) { f.write("temp.dat.moving", "not a note"); },
       "temp.dat.moving"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    folder.write("log.dat", logBytes({}));
    c.make(folder);
    std::string report;
    // The result is not checked: these cases are about what stays on disk, not about whether the
    // call succeeds.
    completeInterruptedMove(folder.path(), realFileCalls(), report);
    // symlink_status looks at the link itself and does not follow it, so the first case asks
    // whether log.dat.new is still there, not whether mine.txt is.
    EXPECT_TRUE(std::filesystem::symlink_status(folder.path() / c.name).type() != std::filesystem::file_type::not_found)
        << c.what;
  }
}

TEST(Leftovers, StayWhileAnotherWriterHoldsTheLog) {
  TempFolder folder;
  folder.write("log.dat", logBytes({}));
  folder.write("log.dat.new", "an import's new log, not yet renamed");
  // Held in an optional so that the lock can be let go in the middle of the test by destroying it.
  std::optional<FileLock> importing;
  importing.emplace(realFileCalls(), folder.path() / "log.dat", FileLock::Kind::EXCLUSIVE);
  ASSERT_EQ(importing->error(), 0);
  EXPECT_EQ(removeLeftovers(folder.path(), realFileCalls()), 0);
  EXPECT_TRUE(folder.exists("log.dat.new"));
  importing.reset();
  EXPECT_EQ(removeLeftovers(folder.path(), realFileCalls()), 1);
  EXPECT_FALSE(folder.exists("log.dat.new"));
}

}  // namespace
}  // namespace tavrin
