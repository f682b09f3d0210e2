// tavrin --skim on a band keyed by ebook2cw: the program reads a sound file
// of several stations calling, without the screen, and prints a spot line
// for each of them, with the station's call from cw.dat as the spotter.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>

#include "core/config.h"
#include "core/station.h"
#include "platform/audio_in/sound_file.h"
#include "support/external_keyer.h"
#include "support/keyed_band.h"
#include "support/program_run.h"
#include "support/sim_station.h"

namespace tavrin {
namespace {

using testing::BandPlan;
using testing::BandStation;
using testing::KeyedBand;
using testing::TempFolder;

// Six stations in 3 kHz of rig audio, all keyed by ebook2cw, none fading,
// at 6 dB and up.
BandPlan cleanBand() {
  BandPlan plan;
  plan.sampleRate = 8000;
  plan.lowestHz = 400;
  plan.highestHz = 2800;
  plan.stations = 6;
  plan.closestHz = 150;
  plan.snrsDb = {6, 12, 20};
  plan.fadingEvery = 0;
  plan.ownKeyerToo = false;
  plan.oversEach = 3;
  plan.seed = 11;
  return plan;
}

// The calls of the spot lines among the program's output.
std::set<std::string> spottedCalls(const std::string& output, std::string& spotter) {
  std::set<std::string> calls;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("DX de ", 0) != 0 || line.size() < 70) continue;
    spotter = line.substr(6, line.find(':') - 6);
    const std::string field = line.substr(26, 13);
    calls.insert(field.substr(0, field.find(' ')));
  }
  return calls;
}

TEST(SkimEndToEnd, SpotsEveryStationOfABandKeyedByTheIndependentKeyer) {
  std::string reason;
  if (!testing::externalKeyerPresent(reason)) GTEST_SKIP() << reason;
  TempFolder station;
  KeyedBand band;
  ASSERT_TRUE(testing::keyBand(cleanBand(), station.path().string(), band, reason)) << reason;
  ASSERT_TRUE(writeWaveFile((station.path() / "band.wav").string(), band.samples, 8000, reason)) << reason;
  StationConfig config;
  config.myCall = "N0CALL ";
  station.write("cw.dat", configFileText(config));
  std::string output;
  ASSERT_EQ(testing::runProgram(station.path(), "--skim band.wav", output, 120), 0) << output;
  std::string spotter;
  const std::set<std::string> spotted = spottedCalls(output, spotter);
  std::set<std::string> calling;
  for (const BandStation& s : band.stations) calling.insert(s.call);
  EXPECT_EQ(spotted, calling) << output;
  EXPECT_EQ(spotter, "N0CALL-#");
}

TEST(SkimEndToEnd, ASourceThatIsNoSoundFileIsToldAndNeverWaitedOn) {
  TempFolder station;
  std::string output;
  ASSERT_EQ(::mkfifo((station.path() / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(testing::runProgram(station.path(), "--skim fifo", output, 30), 1);
  EXPECT_NE(output.find("--skim fifo: is a FIFO"), std::string::npos) << output;
  EXPECT_EQ(testing::runProgram(station.path(), "--skim", output, 30), 2);
  EXPECT_NE(output.find("usage: tavrin --skim SOURCE"), std::string::npos) << output;
}

}  // namespace
}  // namespace tavrin
