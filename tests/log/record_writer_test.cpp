// The log writer under a full disk, short writes and failing flushes: an
// append lands whole or leaves the file byte for byte as it was, and a
// replaced file is the old one or the new one, never a mix.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "log/record_writer.h"
#include "log_fixture.h"
#include "support/faulty_file_calls.h"

namespace tavrin {
namespace {

using namespace tavrin::testing;

// Runs appends, replacements and removals on real files while FaultyFileCalls makes writes,
// flushes, opens or renames fail. The functions under test return 0 or the error number, and the
// tests compare both that result and the bytes left on disk. The append tests run once for each
// state the log can start in; the replacement tests also check that no temp.dat.new is left. After
// the disk-full rounds, a run with realFileCalls shows that the file still takes new data. The
// file size limit is tested without the fake, in a child process that the kernel really stops.
const LogRecord kNew{"K1AAA", "ANN", "ERIE", "PA", "12-24-26", "10:15", "599", "FIRST, ON 40M"};

// How the file stands before the append.
struct Start {
  const char* name;
  // When false, an append that fails must leave no file at all, not an empty one.
  bool exists;
  std::string content;
  std::string lineEndAdded;  // what the append puts first
};

// The two damaged logs are cut from a whole one. Without its last two bytes the log lacks CR LF,
// and the append has to supply both; without the last byte the CR is still there, and only the LF
// is missing. If the line end were not completed, the new call would run into the last line of the
// old record.
std::vector<Start> starts() {
  std::string log = logBytes({contact("N3XYZ")});
  return {
      {"whole_lines", true, log, ""},
      {"last_line_without_its_end", true, log.substr(0, log.size() - 2), "\r\n"},
      {"last_line_ended_by_a_carriage_return", true, log.substr(0, log.size() - 1), "\n"},
      {"empty", true, "", ""},
      {"missing", false, "", ""},
  };
}

class AppendUnderFaults : public ::testing::TestWithParam<Start> {
 protected:
  void SetUp() override {
    if (GetParam().exists) folder.write("log.dat", GetParam().content);
    // The exact bytes a successful append adds, and so the range the fault offsets run over. The
    // comma in the notes of kNew forces quotes, so some faults fall inside a quoted field.
    appended = GetParam().lineEndAdded + recordText(kNew);
  }
  std::filesystem::path log() const { return folder.path() / "log.dat"; }
  // The file is exactly as it was before the append.
  void expectUnchanged(const std::string& what) {
    ASSERT_EQ(std::filesystem::exists(log()), GetParam().exists) << what;
    if (GetParam().exists) {
      EXPECT_EQ(folder.read("log.dat"), GetParam().content) << what;
    }
  }
  // A later append on a sound disk lands and reads back.
  void expectNextAppendReadsBack(const std::string& what) {
    // This leaves the new record in the log, so it needs the file in its starting state and comes
    // last in a test.
    ASSERT_EQ(appendToFile(realFileCalls(), log(), recordText(kNew)), 0) << what;
    EXPECT_EQ(folder.read("log.dat"), GetParam().content + appended) << what;
    std::vector<LogRecord> records = readAllRecords(log());
    ASSERT_FALSE(records.empty()) << what;
    EXPECT_EQ(records.back(), kNew) << what;
  }

  TempFolder folder;
  std::string appended;
};

TEST_P(AppendUnderFaults, FullDiskOrLostDiskAtEveryByteLeavesTheFileAsItWas) {
  for (int error : {ENOSPC, EIO, EFBIG}) {
    // At offset 0 nothing gets through, and at appended.size() - 1 all but the last byte does. One
    // further and the write would succeed. The file is not put back between rounds: each one
    // relies on the append before it having undone itself.
    for (size_t offset = 0; offset < appended.size(); ++offset) {
      std::string what = failureText(error) + " after byte " + std::to_string(offset);
      FaultyFileCalls files;
      files.failWritesAfter(static_cast<int64_t>(offset), error);
      EXPECT_EQ(appendToFile(files, log(), recordText(kNew)), error) << what;
      expectUnchanged(what);
    }
  }
  expectNextAppendReadsBack("after the faults");
}

TEST_P(AppendUnderFaults, ShortWriteAtEveryByteIsWrittenOnToTheEnd) {
  // Starts at 1 and stops before the full size, so that each round has something written before
  // the cut and something left to write after it.
  for (size_t offset = 1; offset < appended.size(); ++offset) {
    std::string what = "short write at byte " + std::to_string(offset);
    FaultyFileCalls files;
    files.shortWriteAt(static_cast<int64_t>(offset));
    ASSERT_EQ(appendToFile(files, log(), recordText(kNew)), 0) << what;
    ASSERT_EQ(folder.read("log.dat"), GetParam().content + appended) << what;
    // Back to the start for the next offset.
    if (GetParam().exists)
      folder.write("log.dat", GetParam().content);
    else
      std::filesystem::remove(log());
  }
}

TEST_P(AppendUnderFaults, FailedFlushOrCreationLeavesTheFileAsItWas) {
  using Call = FaultyFileCalls::Call;
  struct Fault {
    Call call;
    int error;
  };
  for (Fault fault : {Fault{Call::SYNC, EIO}, Fault{Call::SYNC, ENOSPC}, Fault{Call::SYNC_FOLDER, EIO},
                      Fault{Call::OPEN_FOR_WRITING, EACCES}}) {
    FaultyFileCalls files;
    files.failCall(fault.call, 1, fault.error);
    int result = appendToFile(files, log(), recordText(kNew));
    // A folder is flushed only for a file the append made.
    if (fault.call == Call::SYNC_FOLDER && GetParam().exists) {
      // The log was already there, so its folder is not flushed, the prepared fault is never met,
      // and the append succeeds. The record has to be taken out again for the next fault.
      EXPECT_EQ(result, 0);
      folder.write("log.dat", GetParam().content);
      continue;
    }
    EXPECT_EQ(result, fault.error) << failureText(fault.error);
    // When the flush fails the record has already been written, so an unchanged file means that
    // the append took its bytes back, or removed the file it had made.
    expectUnchanged(failureText(fault.error));
  }
  expectNextAppendReadsBack("after the faults");
}

INSTANTIATE_TEST_SUITE_P(EveryStart, AppendUnderFaults, ::testing::ValuesIn(starts()),
                         [](const ::testing::TestParamInfo<Start>& info) { return std::string(info.param.name); });

// temp.dat rewritten with the entries still pending.
class ReplaceUnderFaults : public ::testing::Test {
 protected:
  void SetUp() override { folder.write("temp.dat", before); }
  std::filesystem::path pending() const { return folder.path() / "temp.dat"; }
  void expectOldFileAlone(const std::string& what) {
    EXPECT_EQ(folder.read("temp.dat"), before) << what;
    // A failed replacement must clear away its own temporary as well, not just spare the old file.
    EXPECT_FALSE(folder.exists("temp.dat.new")) << what;
  }

  TempFolder folder;
  const std::string before = recordBytes({contact("W1AW"), contact("K2ABC"), contact("N3XYZ")});
  // One entry is kept, two are gone and one is new, so neither the old content nor a mix of the
  // two can pass for this text.
  const std::string after = recordsText({contact("K2ABC"), kNew});
};

TEST_F(ReplaceUnderFaults, FullDiskAtEveryByteKeepsTheOldFile) {
  for (int error : {ENOSPC, EIO}) {
    for (size_t offset = 0; offset < after.size(); ++offset) {
      std::string what = failureText(error) + " after byte " + std::to_string(offset);
      FaultyFileCalls files;
      files.failWritesAfter(static_cast<int64_t>(offset), error);
      EXPECT_EQ(replaceFile(files, pending(), after), error) << what;
      expectOldFileAlone(what);
    }
  }
  // The same replacement on a sound disk, to show that the failures above left nothing in its way.
  ASSERT_EQ(replaceFile(realFileCalls(), pending(), after), 0);
  EXPECT_EQ(readAllRecords(pending()), (std::vector<LogRecord>{contact("K2ABC"), kNew}));
}

TEST_F(ReplaceUnderFaults, ShortWriteAtEveryByteGivesTheWholeNewFile) {
  for (size_t offset = 1; offset < after.size(); ++offset) {
    FaultyFileCalls files;
    files.shortWriteAt(static_cast<int64_t>(offset));
    ASSERT_EQ(replaceFile(files, pending(), after), 0) << offset;
    ASSERT_EQ(folder.read("temp.dat"), after) << offset;
    // The replacement succeeded, so the old content is put back for the next offset to start from.
    folder.write("temp.dat", before);
  }
}

TEST_F(ReplaceUnderFaults, FailedFlushOrRenameKeepsTheOldFile) {
  using Call = FaultyFileCalls::Call;
  // That a failed SYNC keeps the old file means the new bytes are flushed before the rename; after
  // the rename the old content could no longer be kept.
  for (Call call : {Call::SYNC, Call::RENAME, Call::OPEN_FOR_WRITING}) {
    FaultyFileCalls files;
    files.failCall(call, 1, EIO);
    EXPECT_EQ(replaceFile(files, pending(), after), EIO);
    expectOldFileAlone("failed " + files.trail().back());
  }
}

// A log grown to the file size limit (ulimit -f): the append is cut back
// before the limit's signal ends the program.
TEST(AppendAtTheFileSizeLimit, FileIsCutBackBeforeTheSignalEndsTheProgram) {
  TempFolder folder;
  std::filesystem::path log = folder.path() / "log.dat";
  std::string before = logBytes({contact("N3XYZ")});
  folder.write("log.dat", before);
  // The size limit and its signal act on a whole process, so a child takes them and the test
  // program lives on to inspect the file.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child is meant to die by a signal whose default action may dump core, so core files are
    // turned off first.
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // Leaves room for ten more bytes, fewer than the new record has. Part of the record can
    // therefore reach the file before the limit is met, and there is something to cut back.
    rlimit limit{static_cast<rlim_t>(before.size() + 10), static_cast<rlim_t>(before.size() + 10)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_DFL);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. The signal must be
    // held until the file is cut back, or the partial record would stay in the log.
    int error = appendToFile(realFileCalls(), log, recordText(kNew));
    ::_exit(error == EFBIG ? 3 : 4);  // not reached: the held signal ends it
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // If the append returned instead, the exit status tells how: 3 means it reported EFBIG, 4
  // anything else.
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  // Read by the parent after the child is gone, so this is what the next start of a stopped
  // program would find.
  EXPECT_EQ(folder.read("log.dat"), before);
}

// A missing file gives 0 and not ENOENT, so a removal can be repeated without its caller having to
// check first.
TEST(RemoveFile, MissingFileCountsAsRemoved) {
  TempFolder folder;
  EXPECT_EQ(removeFile(realFileCalls(), folder.path() / "temp.dat"), 0);
  folder.write("temp.dat", "x");
  EXPECT_EQ(removeFile(realFileCalls(), folder.path() / "temp.dat"), 0);
  EXPECT_FALSE(folder.exists("temp.dat"));
}

}  // namespace
}  // namespace tavrin
