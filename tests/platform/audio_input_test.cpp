// The pieces under reception from audio: the lock-free ring the sound card's
// callback fills, a recording played on the clock, the receive line a
// detector drives through Devices, and a sound card that cannot be opened.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/setup/backend_selection.h"
#include "platform/audio_in/sample_replay.h"
#include "platform/audio_in/sample_ring.h"
#include "platform/audio_in/sound_file.h"
#include "platform/setup/sim_platform.h"

namespace tavrin {
namespace {

TEST(SampleRing, PassesTheFirstChannelInOrderAcrossTheWrapAndCountsWhatDidNotFit) {
  SampleRing ring(8);
  std::vector<float> stereo;
  for (int i = 0; i < 12; ++i) {
    stereo.push_back(static_cast<float>(i));
    stereo.push_back(-1.0f);  // the second channel is never taken
  }
  std::vector<float> out;
  ring.write(stereo.data(), 6, 2);
  ring.read(out);
  ring.write(stereo.data() + 12, 6, 2);  // wraps round the end
  ring.read(out);
  EXPECT_EQ(out, (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(ring.dropped(), 0u);
  // Nobody reads: the ring fills, and the rest is dropped, not waited for.
  ring.write(stereo.data(), 12, 2);
  EXPECT_EQ(ring.dropped(), 4u);
  out.clear();
  ring.read(out);
  EXPECT_EQ(out.size(), 8u);
}

TEST(SampleRing, KeepsAnIqPairOfEachFrameWholeEvenWhenItFills) {
  SampleRing ring(8);
  const std::vector<float> frames = {1, -1, 9, 2, -2, 9, 3, -3, 9, 4, -4, 9, 5, -5, 9};  // I, Q and a third channel
  ring.write(frames.data(), 5, 3, 2);
  std::vector<float> out;
  ring.read(out);
  EXPECT_EQ(out, (std::vector<float>{1, -1, 2, -2, 3, -3, 4, -4}));
  EXPECT_EQ(ring.dropped(), 1u);  // the fifth frame, not half of it
}

TEST(SampleReplay, DeliversEachSampleWhenItsTimeHasComeFromTheFirstCall) {
  SimClock clock;
  clock.advance(5000000);  // the replay waits for its first call, however late
  SampleReplay replay(clock, std::vector<float>(1000, 0.5f), 1000, "test");
  std::vector<float> out;
  const int64_t start = clock.monotonicMicros();
  EXPECT_EQ(replay.takeSamples(out, start), start);
  EXPECT_EQ(out.size(), 1u);
  clock.advance(249999);
  EXPECT_EQ(replay.takeSamples(out, clock.monotonicMicros()), start + 249000);
  EXPECT_EQ(out.size(), 250u);
  // A recording can be had ahead of its time.
  EXPECT_EQ(replay.takeSamples(out, start + 500000), start + 500000);
  EXPECT_EQ(out.size(), 501u);
  EXPECT_EQ(replay.takeSamples(out, start + 9000000), start + 999000);
  EXPECT_EQ(out.size(), 1000u);
  EXPECT_TRUE(replay.playsAhead());
}

// A sound file is read ahead in large pieces: passes of every size still get
// each sample once, in order, to the file's end.
TEST(SoundFileReplay, PassesOfAnySizeGetEverySampleInOrder) {
  char folderTemplate[] = "/tmp/tavrin-replay-XXXXXX";
  ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
  const std::string path = std::string(folderTemplate) + "/steps.wav";
  std::vector<float> written(20011);
  for (size_t i = 0; i < written.size(); ++i)
    written[i] = static_cast<float>(static_cast<int>(i * 37 % 2001) - 1000) / 32768.0f;  // exact in 16 bits
  std::string error;
  ASSERT_TRUE(writeWaveFile(path, written, 8000, error)) << error;
  SimClock clock;
  std::unique_ptr<SoundFileReplay> replay;
  ASSERT_EQ(SoundFileReplay::open(clock, path, ::open(path.c_str(), O_RDONLY), replay, error), SoundFileResult::READ)
      << error;
  std::vector<float> out;
  const int64_t start = clock.monotonicMicros();
  int64_t at = start;
  for (int64_t step : {0, 125, 1, 30000, 511875, 7, 1000000, 3}) {  // microseconds; 125 is one sample
    at += step;
    replay->takeSamples(out, at);
  }
  replay->takeSamples(out, start + 10000000);
  EXPECT_EQ(out, written);
  std::remove(path.c_str());
  ::rmdir(folderTemplate);
}

// An I/Q recording: two channels, both delivered interleaved when asked for,
// the first alone otherwise.
TEST(SoundFileReplay, DeliversBothChannelsOfAnIqFileWhenAskedTo) {
  char folderTemplate[] = "/tmp/tavrin-replay-XXXXXX";
  ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
  const std::string path = std::string(folderTemplate) + "/iq.wav";
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  std::vector<float> pairs;
  for (int i = 0; i < 5000; ++i)  // exact in 16 bits
    pairs.insert(pairs.end(), {static_cast<float>(i % 100) / 32768, -static_cast<float>(i % 50) / 32768});
  sf_writef_float(file, pairs.data(), 5000);
  sf_close(file);
  for (int wanted : {1, 2}) {
    SimClock clock;
    std::unique_ptr<SoundFileReplay> replay;
    std::string error;
    ASSERT_EQ(SoundFileReplay::open(clock, path, ::open(path.c_str(), O_RDONLY), replay, error), SoundFileResult::READ);
    EXPECT_EQ(replay->fileChannels(), 2);
    replay->deliverChannels(wanted);
    std::vector<float> out;
    replay->takeSamples(out, clock.monotonicMicros() + 10000000);
    ASSERT_EQ(out.size(), 5000u * static_cast<size_t>(wanted));
    for (size_t i = 0; i < 5000; ++i) {
      EXPECT_EQ(out[i * wanted], pairs[2 * i]);
      if (wanted == 2) {
        EXPECT_EQ(out[i * 2 + 1], pairs[2 * i + 1]);
      }
    }
  }
  std::remove(path.c_str());
  ::rmdir(folderTemplate);
}

// A line that reads as a script says: what Devices makes of it.
class ScriptedLine : public ReceiveLineSource {
 public:
  int level() override { return levelNow; }
  std::unique_ptr<LineChanges> open(int otherBits) override {
    openedWith = otherBits;
    return nullptr;
  }
  ReceiveFigures figures() const override { return {}; }
  int levelNow = 0;
  int openedWith = -1;
};

TEST(DevicesWithAudioLine, BitZeroOfTheControlRegisterIsTheLineAfterStartUpsReading) {
  SimPlatform sim;
  sim.port->setControlReading(0xF0);
  auto line = std::make_unique<ScriptedLine>();
  ScriptedLine& scripted = *line;
  sim.devices->setReceiveLine(std::move(line));
  sim.devices->setKeyRegister(888, 0);
  scripted.levelNow = 1;
  EXPECT_EQ(sim.devices->portRead(890), 0xF0);  // start-up's idle reading
  EXPECT_EQ(sim.devices->portRead(890), 0xF1);
  scripted.levelNow = 0;
  EXPECT_EQ(sim.devices->portRead(890), 0xF0);
  EXPECT_EQ(sim.devices->portRead(888), 0);  // other registers as they are
  EXPECT_EQ(sim.devices->openReceiveLine(890), nullptr);
  EXPECT_EQ(scripted.openedWith, 0xF0);
}

TEST(SoundCardInput, ADeviceThatIsNotThereIsToldInOneLine) {
  SimClock clock;
  SettingValues settings;
  settings.port = "sim";
  settings.tone = "none";
  settings.receive = "audio:no-such-sound-card-here";
  BackendChoice choice = chooseBackends(clock, settings);
  EXPECT_FALSE(choice.audio);
  ASSERT_EQ(choice.messages.size(), 1u);
  EXPECT_EQ(choice.messages[0].rfind("TAVRIN_RX=audio:no-such-sound-card-here: ", 0), 0u) << choice.messages[0];
  EXPECT_NE(choice.messages[0].find("simulated receive line is used"), std::string::npos) << choice.messages[0];
}

}  // namespace
}  // namespace tavrin
