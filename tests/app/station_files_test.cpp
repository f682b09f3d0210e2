// The station folder's own files with something else in their place: a FIFO
// no program writes to, a socket, /dev/zero, /dev/null, a folder, an empty
// file, a sparse file of a terabyte.  None of them is waited on or read
// without end; each is told and the program goes on as for a file it cannot
// use.  (The devices are put in place by a link of the file's name.)

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/config.h"
#include "core/station.h"
#include "log/capture.h"
#include "log/log_file.h"
#include "support/hostile_paths.h"
#include "support/sim_station.h"
#include "ui/help_viewer.h"

namespace tavrin::testing {
namespace {

// The hostile thing under `name` in the station's folder.
void putInPlace(Hostile kind, const TempFolder& folder, const std::string& name) {
  std::filesystem::path made = makeHostilePath(kind, folder, name);
  if (made.parent_path() != folder.path()) std::filesystem::create_symlink(made, folder.path() / name);
}

std::string screenOf(const SimStation& s) {
  std::string text;
  for (int r = 1; r <= 25; ++r) text += s.screen().rowText(r) + "\n";
  return text;
}

// What is said of each, after the file's name.
const std::map<Hostile, std::string> kTold = {
    {Hostile::FIFO, "is a FIFO, not a file"},
    {Hostile::SOCKET, "is a socket, not a file"},
    {Hostile::DEV_ZERO, "is a character device, not a file"},
    {Hostile::DEV_NULL, "is empty"},
    {Hostile::FOLDER, "is a folder, not a file"},
    {Hostile::EMPTY, "is empty"},
    {Hostile::SPARSE, "is 1099511627776 bytes long, more than "},
};

class HostileStationFile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileStationFile, ConfigurationIsToldAndTheDefaultsAreUsed) {
  SimStation s;
  putInPlace(GetParam().kind, s.folder, "cw.dat");
  s.station.config.speedWpm = 33;
  loadConfig(s.station);
  EXPECT_EQ(s.station.config.speedWpm, 14);
  EXPECT_EQ(s.station.pendingReport.rfind("cw.dat " + kTold.at(GetParam().kind), 0), 0u) << s.station.pendingReport;
  EXPECT_NE(s.station.pendingReport.find("; the defaults are used"), std::string::npos) << s.station.pendingReport;
}

// A cw.dat that is there but cannot be opened (here a link to itself; for
// an operator, most often one without the right to read it) is told too:
// only a missing one gives the defaults without a word.
TEST(StationFiles, ConfigurationThatCannotBeOpenedIsTold) {
  SimStation s;
  std::filesystem::create_symlink("cw.dat", s.folder.path() / "cw.dat");
  loadConfig(s.station);
  EXPECT_EQ(s.station.config.speedWpm, 14);
  EXPECT_EQ(s.station.pendingReport, "cw.dat could not be read (Too many levels of symbolic links); the defaults are used");
}

TEST_P(HostileStationFile, HelpFileIsToldOnTheTopicPage) {
  SimStation s;
  putInPlace(GetParam().kind, s.folder, "cwhelp.dat");
  s.station.installedHelpFile = std::filesystem::path(TAVRIN_SOURCE_DIR) / "data" / "cwhelp.dat";
  s.console().typeAfter(millis(100), "x");
  showHelpTopic(s.station, "Log QSO");
  const std::string screen = screenOf(s);
  // An empty file is read as one: it holds no topic.
  const std::string told = GetParam().kind == Hostile::DEV_NULL || GetParam().kind == Hostile::EMPTY
                               ? "There is no help on \"Log QSO\" in cwhelp.dat."
                               : "The help file cwhelp.dat " + kTold.at(GetParam().kind);
  EXPECT_NE(screen.find(told), std::string::npos) << screen;
}

TEST_P(HostileStationFile, LogAndPendingFileAreNeverWaitedOn) {
  SimStation s;
  putInPlace(GetParam().kind, s.folder, "log.dat");
  putInPlace(GetParam().kind, s.folder, "temp.dat");
  s.startUp();  // reads log.dat for the call list
  EXPECT_EQ(s.station.callList.callCount, 0);
  s.station.workingCall = "K1ABC ";
  captureContact(s.station);
  // An empty or sparse temp.dat is a plain file: the contact is appended to it.
  if (GetParam().kind == Hostile::EMPTY) {
    EXPECT_EQ(s.station.pendingReport, "");
  } else if (GetParam().kind != Hostile::SPARSE) {
    EXPECT_NE(s.station.pendingReport.find("Contact K1ABC not logged"), std::string::npos) << s.station.pendingReport;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, HostileStationFile, ::testing::ValuesIn(hostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin::testing
