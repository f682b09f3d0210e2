// The real program given paths that name no ordinary file: a FIFO no program
// writes to, a socket, /dev/zero, /dev/null, a folder, an empty file, a
// sparse file of a terabyte.  Each is told in one line and the program goes
// on; none makes it wait or read without end.  The runs are bounded by a
// generous time limit that a sound program never comes near.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "core/config.h"
#include "support/hostile_paths.h"
#include "support/program_run.h"
#include "support/terminal_session.h"

namespace tavrin::testing {
namespace {

// The screen's rows joined into one text: the start-up messages break at
// word boundaries, so each row break stands for a blank.
std::string withoutLineBreaks(const std::string& screen) {
  std::string joined;
  for (char c : screen) joined += c == '\n' ? ' ' : c;
  return joined;
}

class HostilePathEndToEnd : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostilePathEndToEnd, ReceiveFileIsToldBeforeTheFirstScreen) {
  TerminalSession session;
  StationConfig config;
  config.loopsPerSecond = 1000000;
  session.folder().write("cw.dat", configFileText(config));
  std::filesystem::path path = makeHostilePath(GetParam().kind, session.folder(), "rx");
  const std::map<Hostile, std::string> told = {
      {Hostile::FIFO, " is a FIFO, not a file; the simulated receive line is used"},
      {Hostile::SOCKET, " is a socket, not a file; the simulated receive line is used"},
      {Hostile::DEV_ZERO, " is a character device, not a file; the simulated receive line is used"},
      {Hostile::DEV_NULL, " is empty; the simulated receive line is used"},
      {Hostile::FOLDER, " is a folder, not a file; the simulated receive line is used"},
      {Hostile::EMPTY, " is empty; the simulated receive line is used"},
      {Hostile::SPARSE, " is neither a sound file"},
  };
  const std::string message = "TAVRIN_RX: " + path.string() + told.at(GetParam().kind);
  TerminalSession::Options options;
  options.environment.push_back({"TAVRIN_RX", path.string()});
  session.start(options);
  ASSERT_TRUE(session.waitFor([&](const std::string& screen) {
    return withoutLineBreaks(screen).find(message) != std::string::npos;
  })) << session.screenText();
  session.sendKeys(" ");
  EXPECT_TRUE(session.waitForText("Working: NONE")) << session.screenText();
}

// tavrin.conf may be anything too: --settings and the station both tell it
// and go on with no setting of it, without waiting on it.
TEST_P(HostilePathEndToEnd, SettingsFileIsToldAndItsSettingsAreNotUsed) {
  TerminalSession session;
  StationConfig config;
  config.loopsPerSecond = 1000000;
  session.folder().write("cw.dat", configFileText(config));
  std::filesystem::path made = makeHostilePath(GetParam().kind, session.folder(), "tavrin.conf");
  std::filesystem::path conf = session.folder().path() / "tavrin.conf";
  if (made != conf) std::filesystem::create_symlink(made, conf);  // a device, named from the folder
  const std::map<Hostile, std::string> told = {
      {Hostile::FIFO, "tavrin.conf is a FIFO, not a file; its settings are not used"},
      {Hostile::SOCKET, "tavrin.conf is a socket, not a file; its settings are not used"},
      {Hostile::DEV_ZERO, "tavrin.conf is a character device, not a file; its settings are not used"},
      {Hostile::DEV_NULL, ""},
      {Hostile::FOLDER, "tavrin.conf is a folder, not a file; its settings are not used"},
      {Hostile::EMPTY, ""},
      {Hostile::SPARSE, "tavrin.conf is 1099511627776 bytes long, more than 65536; its settings are not used"},
  };
  const std::string& message = told.at(GetParam().kind);
  std::string output;
  EXPECT_EQ(runProgram(session.folder().path(), "--settings", output, 120), 0) << output;
  EXPECT_NE(output.find("TAVRIN_SPACING=standard"), std::string::npos) << output;
  if (!message.empty()) {
    EXPECT_NE(output.find("tavrin: " + message + "\n"), std::string::npos) << output;
  }
  session.start();
  if (!message.empty()) {
    ASSERT_TRUE(session.waitFor([&](const std::string& screen) {
      return withoutLineBreaks(screen).find(message) != std::string::npos;
    })) << session.screenText();
    session.sendKeys(" ");
  }
  EXPECT_TRUE(session.waitForText("Working: NONE")) << session.screenText();
}

TEST_P(HostilePathEndToEnd, ImportIsToldAndEndsAtOnce) {
  TempFolder folder;
  const std::string log = "CALL\r\nNAME\r\nCITY\r\nSTATE\r\nDATE\r\nTIME\r\nREPORT\r\nNOTES\r\n";
  folder.write("log.dat", log);
  std::filesystem::path path = makeHostilePath(GetParam().kind, folder, "in.adi");
  const std::map<Hostile, std::string> told = {
      {Hostile::FIFO, " is a FIFO, not a file"},
      {Hostile::SOCKET, " is a socket, not a file"},
      {Hostile::DEV_ZERO, " is a character device, not a file"},
      {Hostile::DEV_NULL, " is empty: no contacts to import"},
      {Hostile::FOLDER, " is a folder, not a file"},
      {Hostile::EMPTY, " is empty: no contacts to import"},
      {Hostile::SPARSE, " is 1099511627776 bytes long, more than 1073741824"},
  };
  std::string output;
  EXPECT_EQ(runProgram(folder.path(), "--import-adif '" + path.string() + "'", output, 120), 1) << output;
  EXPECT_EQ(output, "tavrin: " + path.string() + told.at(GetParam().kind) + "\n");
  EXPECT_EQ(folder.read("log.dat"), log);
}

// The export writes a file beside its target and renames it over it: what is
// no plain file is left alone (the program run as root would otherwise put a
// file in the place of /dev/null).
TEST_P(HostilePathEndToEnd, ExportTargetThatIsNoFileIsLeftAlone) {
  TempFolder folder;
  folder.write("log.dat", "CALL\r\nNAME\r\nCITY\r\nSTATE\r\nDATE\r\nTIME\r\nREPORT\r\nNOTES\r\n");
  std::filesystem::path path = makeHostilePath(GetParam().kind, folder, "out.adi");
  const std::map<Hostile, std::string> told = {
      {Hostile::FIFO, " is a FIFO, not a file"},
      {Hostile::SOCKET, " is a socket, not a file"},
      {Hostile::DEV_ZERO, " is a character device, not a file"},
      {Hostile::DEV_NULL, " is a character device, not a file"},
      {Hostile::FOLDER, " is a folder, not a file"},
  };
  auto expected = told.find(GetParam().kind);
  std::string output;
  if (expected == told.end()) {  // a plain file, empty or sparse, is replaced as any other
    EXPECT_EQ(runProgram(folder.path(), "--export-adif '" + path.string() + "'", output, 120), 0) << output;
    EXPECT_EQ(output, "Wrote 0 contacts to " + path.string() + "\n");
    EXPECT_LT(std::filesystem::file_size(path), 1000u);
    return;
  }
  const auto before = std::filesystem::status(path).type();
  EXPECT_EQ(runProgram(folder.path(), "--export-adif '" + path.string() + "'", output, 120), 1) << output;
  EXPECT_EQ(output, "tavrin: Log not written: " + path.string() + expected->second + "\n");
  EXPECT_EQ(std::filesystem::status(path).type(), before);
}

// A device setting naming a FIFO that nothing reads or writes: the device is
// opened without waiting, refused, told, and the program reaches its menu.
TEST(HostileDeviceEndToEnd, FifoNamedAsADeviceIsToldAndNeverWaitedOn) {
  struct Case {
    const char* variable;
    const char* prefix;  // before the path in the setting
    const char* told;    // what the line says after the path
  };
  const Case cases[] = {
      {"TAVRIN_TONE", "pcspkr:", " is a FIFO, not a device"},
      {"TAVRIN_PORT", "parport:", " is a FIFO, not a device"},
      {"TAVRIN_PORT", "serial:", " is a FIFO, not a device"},
      {"TAVRIN_PTT", "serial:", " is a FIFO, not a device"},
      {"TAVRIN_PORT_TRACE", "", " (a FIFO that no program reads)"},
  };
  for (const Case& c : cases) {
    TerminalSession session;
    StationConfig config;
    config.loopsPerSecond = 1000000;
    session.folder().write("cw.dat", configFileText(config));
    std::filesystem::path fifo = makeHostilePath(Hostile::FIFO, session.folder(), "device");
    TerminalSession::Options options;
    options.environment.push_back({c.variable, c.prefix + fifo.string()});
    session.start(options);
    const std::string line = fifo.string() + c.told;
    EXPECT_TRUE(session.waitFor([&](const std::string& screen) {
      return withoutLineBreaks(screen).find(line) != std::string::npos;
    })) << c.variable << "\n" << session.screenText();
    session.sendKeys(" ");
    EXPECT_TRUE(session.waitForText("Working: NONE")) << c.variable << "\n" << session.screenText();
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, HostilePathEndToEnd, ::testing::ValuesIn(hostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin::testing
