// log.dat written by two programs at once: the station program finishing an
// entry while an ADIF import in the same folder replaces the log.  Every
// writer holds the file's lock, so no contact is lost whichever comes first.
// The other program's moves are made at chosen calls (the instant before a
// lock is tried, a pause for a busy lock), so nothing here depends on timing.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "log/adif_exchange.h"
#include "log/adif_file.h"
#include "log/entry_move.h"
#include "log/record_writer.h"
#include "log_fixture.h"
#include "support/faulty_file_calls.h"

namespace tavrin {
namespace {

using namespace tavrin::testing;

const LogRecord kLogged = contact("N3XYZ");
const std::vector<LogRecord> kPending = {
    {"K1AAA", "?", "?", "?", "12-24-26", "10:15", "?", "?"},
    {"K2BBB", "?", "?", "?", "12-24-26", "10:20", "?", "?"},
};
const LogRecord kAccepted = {"K1AAA", "ANN", "?", "?", "12-24-26", "10:15", "?", "?"};
// The contact the import brings, as it reads in log.dat.
const LogRecord kImported = {"W9IMP", "?", "?", "?", "01-02-25", "10:00", "?", "?"};

std::string importedAdif() {
  return adifField("CALL", "W9IMP") + adifField("QSO_DATE", "20250102") + adifField("TIME_ON", "1000") + "<EOR>\r\n";
}

class SharedLog : public ::testing::Test {
 protected:
  void SetUp() override {
    s.folder.write("log.dat", logBytes({kLogged}));
    s.folder.write("temp.dat", recordBytes(kPending));
    s.folder.write("in.adi", importedAdif());
    s.station.fileCalls = &files;
  }
  std::filesystem::path log() const { return s.folder.path() / "log.dat"; }
  AdifImport importNow() { return importAdif(log(), s.folder.path() / "in.adi", realFileCalls()); }
  // Whether another program could take the log's lock this instant.
  bool lockIsFree() {
    int fd = ::open(log().c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
  }

  SimStation s;
  FaultyFileCalls files;
};

TEST_F(SharedLog, EntryFinishedAsAnImportReplacesTheLogLandsInTheNewLog) {
  // The import runs to its end between the finish's opening of log.dat and its lock.
  AdifImport imported;
  files.beforeLock(1, [&] { imported = importNow(); });
  ASSERT_EQ(moveEntryToLog(s.station, kAccepted, kPending, 1), 0);
  EXPECT_EQ(imported.failure, "");
  EXPECT_EQ(imported.added, 1u);
  EXPECT_EQ(readAllRecords(log()), (std::vector<LogRecord>{headerRecord(), kLogged, kImported, kAccepted}));
  EXPECT_EQ(readAllRecords(s.folder.path() / "temp.dat"), std::vector<LogRecord>{kPending[1]});
}

TEST_F(SharedLog, FinishWaitsForTheImportAndWritesIntoTheLogItLeaves) {
  // The import holds the lock; it replaces the log and lets go while the finish waits.
  std::optional<FileLock> importing;
  importing.emplace(realFileCalls(), log(), FileLock::Kind::EXCLUSIVE);
  ASSERT_EQ(importing->error(), 0);
  files.onLockWait([&](int waits) {
    if (waits < 3) return;
    ASSERT_EQ(replaceFile(realFileCalls(), log(), logBytes({kLogged, kImported})), 0);
    importing.reset();
  });
  ASSERT_EQ(moveEntryToLog(s.station, kAccepted, kPending, 1), 0);
  EXPECT_EQ(files.lockWaits(), 3);
  EXPECT_EQ(readAllRecords(log()), (std::vector<LogRecord>{headerRecord(), kLogged, kImported, kAccepted}));
}

TEST_F(SharedLog, LockWaitedForIsTakenOnTheFileThatReplacedTheOld) {
  std::optional<FileLock> importing;
  importing.emplace(realFileCalls(), log(), FileLock::Kind::EXCLUSIVE);
  files.onLockWait([&](int) {
    ASSERT_EQ(replaceFile(realFileCalls(), log(), logBytes({kLogged, kImported})), 0);
    importing.reset();
  });
  FileLock finishing(files, log(), FileLock::Kind::EXCLUSIVE);
  ASSERT_EQ(finishing.error(), 0);
  EXPECT_FALSE(lockIsFree()) << "the lock is on the replaced file, which guards nothing";
}

TEST_F(SharedLog, ImportWaitsForAFinishUnderWayAndKeepsItsEntry) {
  // The station program holds the lock and appends its entry while the import waits.
  std::optional<FileLock> finishing;
  finishing.emplace(realFileCalls(), log(), FileLock::Kind::EXCLUSIVE);
  files.onLockWait([&](int waits) {
    if (waits < 2) return;
    ASSERT_EQ(appendToFile(realFileCalls(), log(), recordText(kAccepted)), 0);
    finishing.reset();
  });
  AdifImport result = importAdif(log(), s.folder.path() / "in.adi", files);
  EXPECT_EQ(result.failure, "");
  EXPECT_EQ(files.lockWaits(), 2);
  EXPECT_EQ(readAllRecords(log()), (std::vector<LogRecord>{headerRecord(), kLogged, kAccepted, kImported}));
}

// A lock another program never lets go: after the bounded wait the change is
// given up as a failed write, and both files are exactly as they were.
TEST_F(SharedLog, LockNeverLetGoFailsTheChangeAndLosesNothing) {
  FileLock other(realFileCalls(), log(), FileLock::Kind::EXCLUSIVE);
  ASSERT_EQ(other.error(), 0);
  const std::string logBefore = s.folder.read("log.dat"), pendingBefore = s.folder.read("temp.dat");

  EXPECT_EQ(moveEntryToLog(s.station, kAccepted, kPending, 1), EWOULDBLOCK);
  EXPECT_EQ(files.lockWaits(), kLockTries - 1);
  EXPECT_EQ(s.folder.read("log.dat"), logBefore);
  EXPECT_EQ(s.folder.read("temp.dat"), pendingBefore);
  EXPECT_FALSE(s.folder.exists("temp.dat.moving"));

  AdifImport result = importAdif(log(), s.folder.path() / "in.adi", files);
  EXPECT_EQ(result.failure, "log.dat not changed: another program kept it locked");
  EXPECT_EQ(result.added, 0u);
  EXPECT_EQ(s.folder.read("log.dat"), logBefore);
  EXPECT_FALSE(s.folder.exists("log.dat.new"));
}

TEST_F(SharedLog, ReadersShareTheLockAndAWriterWaitsForThem) {
  FileLock exporting(realFileCalls(), log(), FileLock::Kind::SHARED);
  FileLock alsoExporting(files, log(), FileLock::Kind::SHARED);
  EXPECT_EQ(alsoExporting.error(), 0);
  EXPECT_EQ(files.lockWaits(), 0);
  EXPECT_EQ(moveEntryToLog(s.station, kAccepted, kPending, 1), EWOULDBLOCK);
}

TEST_F(SharedLog, MissingLogIsToldAsMissing) {
  std::filesystem::remove(log());
  FileLock lock(files, log(), FileLock::Kind::EXCLUSIVE);
  EXPECT_EQ(lock.error(), ENOENT);
  // The finish makes the log.
  ASSERT_EQ(moveEntryToLog(s.station, kAccepted, kPending, 1), 0);
  EXPECT_EQ(readAllRecords(log()), std::vector<LogRecord>{kAccepted});
}

}  // namespace
}  // namespace tavrin
