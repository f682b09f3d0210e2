// The real program on a real full disk: a small tmpfs under the station
// folder (mounting one needs root; the test is skipped otherwise).  Captures
// and finishing run until the disk is full part-way through a record; the
// files keep only whole records, and once there is room again every contact
// reaches the log, once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "log/log_file.h"
#include "support/terminal_session.h"

namespace tavrin::testing {
namespace {

constexpr int64_t kPage = 4096;

const LogRecord kLogged = {"N3XYZ", "JOHN", "DAYTON", "OH", "03-04-26", "14:05", "579", ""};
const std::vector<LogRecord> kPending = {
    {"K1AAA", "?", "?", "?", "12-24-26", "10:15", "?", "?"},
    {"K2BBB", "?", "?", "?", "12-24-26", "10:20", "?", "?"},
    {"K3CCC", "?", "?", "?", "12-24-26", "10:25", "?", ""},
};

// A record whose NOTES pads the file it ends to `size` bytes.
LogRecord paddedTo(LogRecord record, const std::string& before, int64_t size) {
  record.notes.clear();
  int64_t bare = static_cast<int64_t>(before.size() + recordText(record).size());
  record.notes.assign(static_cast<size_t>(size - bare), 'Q');
  return record;
}

std::string textOf(const std::vector<LogRecord>& records) {
  std::string text;
  for (const LogRecord& r : records) text += recordText(r);
  return text;
}

// A 64 KB tmpfs over a folder, gone (lazily) with the test.
class SmallDisk {
 public:
  explicit SmallDisk(const std::filesystem::path& folder) : folder_(folder) {
    if (::geteuid() != 0) {
      why_ = "mounting a small tmpfs needs root";
      return;
    }
    if (::mount("tavrin-full-disk-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0) {
      why_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& whyNot() const { return why_; }

  // Fills every free page with a file of its own.
  void fill() {
    int fd = ::open((folder_ / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(fd, 0);
    std::string page(kPage, 'F');
    while (::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size())) {
    }
    ::close(fd);
  }
  // Frees one page of the filler.
  void freeOnePage() {
    std::filesystem::path filler = folder_ / "filler";
    std::filesystem::resize_file(filler, std::filesystem::file_size(filler) - kPage);
  }
  void freeAll() { std::filesystem::remove(folder_ / "filler"); }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string why_;
};

TEST(FullDiskEndToEnd, NothingIsLostAndNoRecordIsCutWhenTheDiskFillsUp) {
  TerminalSession session;
  SmallDisk disk(session.folder().path());
  if (!disk.mounted()) GTEST_SKIP() << disk.whyNot();
  TempFolder elsewhere;  // the port trace must not take the small disk's room, nor a transcript

  StationConfig config;
  config.myCall = "W1AW ";
  config.loopsPerSecond = 1000000;
  session.folder().write("cw.dat", configFileText(config));
  // log.dat five bytes short of a page's end; temp.dat with room for one capture.
  std::string header = recordText(headerRecord());
  std::vector<LogRecord> log = {headerRecord(), paddedTo(kLogged, header, kPage - 5)};
  std::string logBefore = textOf(log);
  std::vector<LogRecord> pending = kPending;
  pending.back() = paddedTo(kPending.back(), textOf({kPending[0], kPending[1]}), kPage - 60);
  session.folder().write("log.dat", logBefore);
  session.folder().write("temp.dat", textOf(pending));
  ASSERT_EQ(static_cast<int64_t>(session.folder().read("log.dat").size()), kPage - 5);

  session.start({.environment = {{"TAVRIN_PORT_TRACE", (elsewhere.path() / "port.trace").string()},
                                 {"TAVRIN_TRANSCRIPT", "none"}}});
  ASSERT_TRUE(session.waitForText("Working: NONE")) << session.screenText();
  disk.fill();

  // Three captures: the first fits, the second runs out of room part-way.
  session.pressKey("Enter");
  session.sendKeys("w1aw");
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText("Working: W1AW")) << session.screenText();
  session.sendKeys("+++");
  ASSERT_TRUE(session.waitForText("Contact W1AW not logged: temp.dat could not be written (No space left on dev"))
      << session.screenText();
  std::vector<LogRecord> captured = readAllRecords(session.folder().path() / "temp.dat");
  ASSERT_EQ(captured.size(), pending.size() + 1);
  EXPECT_EQ(captured.back().call, "W1AW");
  EXPECT_EQ(session.folder().read("temp.dat"), textOf(pending) + recordText(captured.back()));
  pending = captured;

  // Room for the finishing's own note, but not for the entry in the log.
  disk.freeOnePage();
  for (const char* key : {"Up", "Up", "Up", "Up", "Right"}) session.pressKey(key);
  session.pressKey("Enter");
  ASSERT_TRUE(session.waitForText("MISCELLANEOUS OPTIONS")) << session.screenText();
  session.sendKeys("l");
  ASSERT_TRUE(session.waitForText("LOG SEARCH OPTIONS:"));
  session.sendKeys("8");
  ASSERT_TRUE(session.waitForText("<3>    CALL: K1AAA")) << session.screenText();
  session.sendKeys("0");
  ASSERT_TRUE(session.waitForText("log.dat could not be written - the entries left stay pending"))
      << session.screenText();
  EXPECT_EQ(session.folder().read("log.dat"), logBefore);
  EXPECT_EQ(readAllRecords(session.folder().path() / "temp.dat"), pending);

  // Room again: every entry reaches the log.
  session.sendKeys(" ");
  ASSERT_TRUE(session.waitForText("LOG SEARCH OPTIONS:"));
  disk.freeAll();
  session.sendKeys("8");
  std::string logNow = logBefore;
  for (const LogRecord& entry : pending) {
    // A form whose notes fill the screen scrolls its CALL away: the log tells.
    ASSERT_TRUE(session.waitForText("Key item to change or <0> to accept...")) << session.screenText();
    session.sendKeys("0");
    logNow += recordText(entry);
    ASSERT_TRUE(TerminalSession::waitUntil([&] { return session.folder().read("log.dat") == logNow; }))
        << entry.call << " did not reach the log";
  }
  ASSERT_TRUE(session.waitForText("LOG SEARCH OPTIONS:"));
  ASSERT_TRUE(TerminalSession::waitUntil([&] { return !session.folder().exists("temp.dat"); }));
  EXPECT_EQ(session.folder().read("log.dat"), logBefore + textOf(pending));
  std::vector<LogRecord> all = log;
  all.insert(all.end(), pending.begin(), pending.end());
  EXPECT_EQ(readAllRecords(session.folder().path() / "log.dat"), all);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(session.folder().path()))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"cw.dat", "log.dat"}));
}

}  // namespace
}  // namespace tavrin::testing
