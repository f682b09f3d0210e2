#pragma once
// A station on the simulated platform in a temporary folder of its own: the
// starting point of every test that runs the program's screens.

#include <filesystem>
#include <string>
#include <vector>

#include "app/screen_flow.h"
#include "core/station.h"
#include "platform/setup/sim_platform.h"

namespace tavrin::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

struct SimStation {
  SimStation();
  TempFolder folder;
  SimPlatform sim;
  Station station;

  SimConsole& console() { return sim.console; }
  const ScreenModel& screen() const { return sim.console.screen(); }
  // Runs start-up (steps 1 to 9) with these command-line words.
  // Start-up whole: with the work the program leaves until its first screen
  // is shown (the call list) done as well.
  void startUp(const std::vector<std::string>& arguments = {});
  // Runs the screens from `first` until the key script is used up (or END).
  void runScreens(Screen first);
  int64_t now() { return sim.clock.monotonicMicros(); }
  // Port writes to one address, in order.
  std::vector<PortWriteRecord> writesTo(int address) const;
};

// Seconds and milliseconds as virtual microseconds.
constexpr int64_t seconds(double s) { return static_cast<int64_t>(s * 1000000.0 + 0.5); }
constexpr int64_t millis(double ms) { return static_cast<int64_t>(ms * 1000.0 + 0.5); }

// Compares a screen dump with tests/golden/<name>.txt.  With
// TAVRIN_UPDATE_GOLDEN=1 in the environment the file is written instead (read
// every regenerated diff by eye before committing it).
void expectGoldenScreen(const ScreenModel& screen, const std::string& name);

// The bytes of a file, for byte-exact comparisons.
std::string readFileBytes(const std::filesystem::path& path);

}  // namespace tavrin::testing
