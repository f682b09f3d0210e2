// tavrin --skim on a band keyed by ebook2cw: the program reads a sound file
// of several stations calling, without the screen, and prints a spot line
// for each of them, with the station's call from cw.dat as the spotter.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "core/config.h"
#include "core/station.h"
#include "platform/audio_in/sound_file.h"
#include "support/external_keyer.h"
#include "support/keyed_band.h"
#include "support/environment_setting.h"
#include "support/program_run.h"
#include "support/rig_daemon.h"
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

// The calls and frequencies of the spot lines.
std::map<std::string, double> spottedFrequencies(const std::string& output) {
  std::map<std::string, double> spots;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("DX de ", 0) != 0 || line.size() < 70) continue;
    const std::string field = line.substr(26, 13);
    spots[field.substr(0, field.find(' '))] = std::atof(line.substr(15, 10).c_str());
  }
  return spots;
}

// With the rig as the dial (Hamlib's rigctld and its dummy rig, CW reversed
// on 7030 kHz), each spot is the dial less the station's pitch.
TEST(SkimEndToEnd, TheRigsDialAndModeGiveTheSpotsFrequency) {
  std::string reason;
  if (!testing::externalKeyerPresent(reason)) GTEST_SKIP() << reason;
  if (!testing::toolFound("rigctld") || !testing::toolFound("rigctl")) GTEST_SKIP() << "rigctld is not installed";
  testing::Rigctld rig;
  ASSERT_TRUE(rig.start(testing::freeLoopbackPort()));
  ASSERT_TRUE(rig.control("F 7030000"));
  ASSERT_TRUE(rig.control("M CWR 500"));
  TempFolder station;
  BandPlan plan = cleanBand();
  plan.stations = 3;
  KeyedBand band;
  ASSERT_TRUE(testing::keyBand(plan, station.path().string(), band, reason)) << reason;
  ASSERT_TRUE(writeWaveFile((station.path() / "band.wav").string(), band.samples, 8000, reason)) << reason;
  testing::EnvironmentSetting rigSetting("TAVRIN_RIG", "rigctld:127.0.0.1:" + std::to_string(rig.port()));
  std::string output;
  ASSERT_EQ(testing::runProgram(station.path(), "--skim band.wav", output, 120), 0) << output;
  const std::map<std::string, double> spots = spottedFrequencies(output);
  ASSERT_EQ(spots.size(), band.stations.size()) << output;
  for (const BandStation& s : band.stations) {
    ASSERT_TRUE(spots.count(s.call)) << s.call << "\n" << output;
    EXPECT_NEAR(spots.at(s.call), 7030.0 - s.pitchHz / 1000, 0.06) << s.call;
  }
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
