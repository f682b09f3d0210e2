/*
 * Gives a test a simulated station in its own temporary folder, and compares screens with stored
 * files. startUp prepares the station, then runScreens drives it until the simulation ends, after
 * which the port writes can be read back. The folder is removed with its TempFolder.
 */
#include "support/sim_station.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "app/screen_flow.h"
#include "app/startup.h"

namespace tavrin::testing {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-test-XXXXXX").string();
  // mkdtemp fills in the X's inside pattern and returns a pointer into it, so path_ copies the
  // name before pattern goes.
  char* made = ::mkdtemp(pattern.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempFolder::~TempFolder() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempFolder::write(const std::string& name, const std::string& content) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out << content;
}

std::string TempFolder::read(const std::string& name) const { return readFileBytes(path_ / name); }

bool TempFolder::exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

std::string readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Members are built in declared order, folder and sim before station, so what station is given
// already exists.
SimStation::SimStation() : station(sim.console, *sim.devices) { station.folder = folder.path(); }

void SimStation::startUp(const std::vector<std::string>& arguments) {
  // The namespace is needed: a plain startUp would find this member.
  tavrin::startUp(station, arguments);
  finishStartUp(station);
}

void SimStation::runScreens(Screen first) {
  try {
    tavrin::runScreens(station, first);
  } catch (const SimulationEnded&) {
  }
}

std::vector<PortWriteRecord> SimStation::writesTo(int address) const {
  std::vector<PortWriteRecord> out;
  for (const PortWriteRecord& w : sim.port->writes())
    if (w.address == address) out.push_back(w);
  return out;
}

void expectGoldenScreen(const ScreenModel& screen, const std::string& name) {
  std::filesystem::path file = std::filesystem::path(TAVRIN_SOURCE_DIR) / "tests" / "golden" / (name + ".txt");
  std::string actual = screen.dump();
  const char* update = std::getenv("TAVRIN_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << actual;
    return;
  }
  // A missing file would read as empty, so its absence is reported before the comparison.
  ASSERT_TRUE(std::filesystem::exists(file)) << "no golden file " << file
                                             << " (run with TAVRIN_UPDATE_GOLDEN=1 to make it)";
  EXPECT_EQ(readFileBytes(file), actual) << "screen differs from " << file;
}

}  // namespace tavrin::testing
