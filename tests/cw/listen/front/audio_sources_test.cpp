// TAVRIN_RX naming a sound file: any rate, mono or the first of several
// channels, decoded alike; files that cannot be used are told in one line
// and the simulated receive line takes over.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/station.h"
#include "cw/listen/front/tone_line.h"
#include "platform/audio_in/mpeg_frames.h"
#include "platform/audio_in/sample_replay.h"
#include "platform/setup/backend_selection.h"
#include "support/audio_reception.h"
#include "support/environment_setting.h"
#include "support/external_keyer.h"
#include "support/hostile_paths.h"
#include "support/sim_station.h"

namespace tavrin {
namespace {

using testing::AudioReception;
using testing::EnvironmentSetting;
using testing::keyedTextAudio;
using testing::TempFolder;

const std::string kText = "CQ DE K2XYZ K";


// Writes the samples as a sound file: channel 0 carries them, any further
// channel carries them inverted and halved, so that only the first is the signal.
void writeSoundFile(const std::filesystem::path& path, const std::vector<float>& samples, int rate, int channels,
                    int format) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  std::vector<float> frames;
  for (float s : samples) {
    frames.push_back(s);
    for (int c = 1; c < channels; ++c) frames.push_back(-0.5f * s);
  }
  ASSERT_EQ(sf_writef_float(file, frames.data(), static_cast<sf_count_t>(samples.size())),
            static_cast<sf_count_t>(samples.size()));
  sf_close(file);
}


BackendChoice chooseWithReceive(Clock& clock, const std::string& rx) {
  SettingValues settings;
  settings.port = "sim";
  settings.tone = "none";
  settings.receive = rx;
  return chooseBackends(clock, settings);
}

struct FileCase {
  const char* name;
  const char* fileName;
  int rate;
  int channels;
  int format;
};

class SoundFileSource : public ::testing::TestWithParam<FileCase> {};

TEST_P(SoundFileSource, DecodesTheText) {
  const FileCase& c = GetParam();
  TempFolder folder;
  std::filesystem::path path = folder.path() / c.fileName;
  std::vector<float> audio = keyedTextAudio(kText, 20, c.rate, 650);
  writeSoundFile(path, audio, c.rate, c.channels, c.format);

  AudioReception reception(20, 800);
  BackendChoice choice = chooseWithReceive(reception.sim.clock, path.string());
  ASSERT_TRUE(choice.messages.empty()) << choice.messages[0];
  ASSERT_TRUE(choice.audio);
  EXPECT_EQ(choice.audio->sampleRate(), c.rate);
  EXPECT_EQ(choice.audio->describe(), "the sound file " + path.string());
  EXPECT_EQ(reception.receive(std::move(choice.audio), audio.size() / static_cast<double>(c.rate)), kText);
  EXPECT_NEAR(reception.line->figures().pitchHz, 650, 3.0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SoundFileSource,
    ::testing::Values(FileCase{"wav44k1Stereo", "rx.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                      FileCase{"flac8kMono", "rx.flac", 8000, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16}),
    [](const auto& info) { return std::string(info.param.name); });

// A timing file is still a timing file, by its content whatever its name.
TEST(ReceiveFileChoice, TimingFileStillDrivesTheSimulatedPort) {
  TempFolder folder;
  folder.write("rx.wav", "0 500\n1 100\n0 100\n");
  SimClock clock;
  BackendChoice choice = chooseWithReceive(clock, (folder.path() / "rx.wav").string());
  EXPECT_TRUE(choice.messages.empty()) << choice.messages[0];
  EXPECT_FALSE(choice.audio);
}

struct BadFileCase {
  const char* name;
  const char* says;  // what the message holds after the file's name
};

class UnusableReceiveFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(UnusableReceiveFile, IsToldInOneLineAndTheSimulatedLineIsUsed) {
  const BadFileCase& c = GetParam();
  TempFolder folder;
  std::filesystem::path path = folder.path() / "rx.wav";
  const std::string name = c.name;
  if (name == "text") {
    folder.write("rx.wav", "These are notes about the contest, not a recording.\n");
  } else if (name == "timingOutOfRange") {
    folder.write("rx.wav", "1 60\n0 60\n1 1e300\n");
  } else if (name == "truncatedFlac") {
    writeSoundFile(path, keyedTextAudio(kText, 20, 8000, 650), 8000, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    std::string bytes = testing::readFileBytes(path);
    folder.write("rx.wav", bytes.substr(0, bytes.size() / 2));
  } else if (name == "truncated" || name == "headerOnly") {
    writeSoundFile(path, keyedTextAudio(kText, 20, 8000, 650), 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::string bytes = testing::readFileBytes(path);
    folder.write("rx.wav", bytes.substr(0, name == "truncated" ? bytes.size() / 2 : 30));
  }
  SimClock clock;
  BackendChoice choice = chooseWithReceive(clock, path.string());
  ASSERT_EQ(choice.messages.size(), 1u);
  const std::string& message = choice.messages[0];
  EXPECT_EQ(message.rfind("TAVRIN_RX: ", 0), 0u) << message;
  EXPECT_NE(message.find(path.string()), std::string::npos) << message;
  EXPECT_NE(message.find(c.says), std::string::npos) << message;
  EXPECT_NE(message.find("simulated receive line"), std::string::npos) << message;
  EXPECT_EQ(message.find('\n'), std::string::npos);
  EXPECT_FALSE(choice.audio);
  ASSERT_TRUE(choice.port);
  EXPECT_EQ(choice.port->describe(), "simulated");
}

INSTANTIATE_TEST_SUITE_P(Files, UnusableReceiveFile,
                         ::testing::Values(BadFileCase{"missing", "No such file"},
                                           BadFileCase{"text", "neither a sound file"},
                                           BadFileCase{"timingOutOfRange",
                                                       "line 3: the length 1e300 is out of range (0 to 86400000 milliseconds)"},
                                           BadFileCase{"truncated", "truncated"},
                                           BadFileCase{"truncatedFlac", "truncated or damaged"},
                                           BadFileCase{"headerOnly", "WAV"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sound files from an independent keyer, ebook2cw, made here at every rate
// it writes: each opens at its rate, plays exactly what its decoder delivers
// (an MP3's announced length is only libsndfile's guess), and decodes.
struct KeyedFileCase {
  const char* name;
  int rate;
  bool ogg;
};

// How many frames libsndfile's decoder delivers from the file.
sf_count_t decodedFrames(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return -1;
  std::vector<float> frames(4096 * static_cast<size_t>(info.channels));
  sf_count_t total = 0;
  for (sf_count_t got; (got = sf_readf_float(file, frames.data(), 4096)) > 0;) total += got;
  sf_close(file);
  return total;
}

// 15 WPM at 600 Hz keys whole cycles per element: the restarted sine stays in phase.
std::string keyedFile(const KeyedFileCase& c, const TempFolder& folder, std::string& reason) {
  if (!testing::externalKeyerPresent(reason)) return "";
  testing::ExternalKeying keying;
  keying.text = "VVV " + kText;
  keying.wpm = 15;
  keying.pitchHz = 600;
  keying.sampleRate = c.rate;
  keying.ogg = c.ogg;
  return testing::keyWithExternalKeyer(keying, folder.path().string(), reason);
}

class ExternalKeyerFile : public ::testing::TestWithParam<KeyedFileCase> {};

TEST_P(ExternalKeyerFile, PlaysWhatItsDecoderDeliversAndDecodes) {
  const KeyedFileCase& c = GetParam();
  TempFolder folder;
  std::string reason;
  const std::string path = keyedFile(c, folder, reason);
  if (path.empty() && !testing::externalKeyerPresent(reason)) GTEST_SKIP() << reason;
  ASSERT_FALSE(path.empty()) << reason;
  if (!c.ogg) {
    // The frame walk understands the encoder's file: every frame, whole.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(mpegEnding(fd), MpegEnding::WHOLE);
    ::close(fd);
  }

  AudioReception reception(15, 800);
  BackendChoice choice = chooseWithReceive(reception.sim.clock, path);
  ASSERT_TRUE(choice.messages.empty()) << choice.messages[0];
  auto* recording = dynamic_cast<Recording*>(choice.audio.get());
  ASSERT_TRUE(recording);
  EXPECT_EQ(recording->sampleRate(), c.rate);
  EXPECT_EQ(static_cast<sf_count_t>(recording->size()), decodedFrames(path));
  const std::string received = reception.receive(std::move(choice.audio), recording->size() / double(c.rate));
  EXPECT_NE(received.find(kText), std::string::npos) << received;
}

INSTANTIATE_TEST_SUITE_P(Files, ExternalKeyerFile,
                         ::testing::Values(KeyedFileCase{"mp3At8000", 8000, false},
                                           KeyedFileCase{"mp3At11025", 11025, false},
                                           KeyedFileCase{"mp3At22050", 22050, false},
                                           KeyedFileCase{"mp3At44100", 44100, false},
                                           KeyedFileCase{"mp3At48000", 48000, false},
                                           KeyedFileCase{"oggAt11025", 11025, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file cut short says how far it reads: an Ogg file that lost its last
// page, an MP3 whose last frame is cut.  An MP3 cut between frames is an
// MP3 of fewer frames, and plays.
struct CutFileCase {
  const char* name;
  int rate;
  bool ogg;
  const char* says;  // "" when it plays
  bool betweenFrames = false;

  // Half the file, inside a frame; or up to the end of the frame that holds
  // the middle (found by its header: sync bits, then the length its bit rate
  // and padding give at this rate).
  size_t keepBytes(const std::string& bytes) const {
    if (!betweenFrames) return bytes.size() / 2 + 37;
    size_t at = 0;
    while (at + 4 <= bytes.size() && !(static_cast<unsigned char>(bytes[at]) == 0xFF &&
                                        (static_cast<unsigned char>(bytes[at + 1]) & 0xE0) == 0xE0))
      ++at;
    // ebook2cw's MP3s keep one bit rate: the frame length is the first frame's, plus its padding.
    while (at < bytes.size() / 2) at += frameLength(bytes, at);
    return at;
  }
  size_t frameLength(const std::string& bytes, size_t at) const {
    const unsigned char b2 = static_cast<unsigned char>(bytes[at + 2]);
    const int kbps[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    const int kbpsMpeg1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    const bool mpeg1 = rate >= 32000;
    const int bitrate = 1000 * (mpeg1 ? kbpsMpeg1 : kbps)[b2 >> 4];
    return static_cast<size_t>((mpeg1 ? 144 : 72) * bitrate / rate + ((b2 >> 1) & 1));
  }
};

class CutExternalKeyerFile : public ::testing::TestWithParam<CutFileCase> {};

TEST_P(CutExternalKeyerFile, SaysHowFarItReadsOrPlaysThatFar) {
  const CutFileCase& c = GetParam();
  TempFolder folder;
  std::string reason;
  const std::string whole = keyedFile({c.name, c.rate, c.ogg}, folder, reason);
  if (whole.empty() && !testing::externalKeyerPresent(reason)) GTEST_SKIP() << reason;
  ASSERT_FALSE(whole.empty()) << reason;
  const std::string bytes = testing::readFileBytes(whole);
  folder.write(c.ogg ? "cut.ogg" : "cut.mp3", bytes.substr(0, c.keepBytes(bytes)));
  const std::string path = (folder.path() / (c.ogg ? "cut.ogg" : "cut.mp3")).string();

  SimClock clock;
  BackendChoice choice = chooseWithReceive(clock, path);
  if (*c.says == '\0') {
    ASSERT_TRUE(choice.messages.empty()) << choice.messages[0];
    auto* recording = dynamic_cast<Recording*>(choice.audio.get());
    ASSERT_TRUE(recording);
    EXPECT_EQ(static_cast<sf_count_t>(recording->size()), decodedFrames(path));
    EXPECT_LT(static_cast<sf_count_t>(recording->size()), decodedFrames(whole) * 3 / 4);
    return;
  }
  ASSERT_EQ(choice.messages.size(), 1u);
  EXPECT_NE(choice.messages[0].find(c.says), std::string::npos) << choice.messages[0];
  // How far: the samples and seconds that can be read.
  EXPECT_NE(choice.messages[0].find(std::to_string(decodedFrames(path)) + " samples ("), std::string::npos)
      << choice.messages[0];
  EXPECT_FALSE(choice.audio);
}

INSTANTIATE_TEST_SUITE_P(Files, CutExternalKeyerFile,
                         ::testing::Values(CutFileCase{"oggAt48000", 48000, true, "truncated: its end is missing"},
                                           CutFileCase{"mp3At11025", 11025, false, "its last frame is cut short"},
                                           CutFileCase{"mp3At48000", 48000, false, "its last frame is cut short"},
                                           CutFileCase{"mp3At22050BetweenFrames", 22050, false, "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A path that names no ordinary file is looked at, never waited on or read
// without end: one line says what it is and the simulated line is used.
class HostileReceivePath : public ::testing::TestWithParam<testing::HostileCase> {};

std::string receivePathWords(testing::Hostile kind) {
  switch (kind) {
    case testing::Hostile::FIFO: return "is a FIFO, not a file; the simulated receive line is used";
    case testing::Hostile::SOCKET: return "is a socket, not a file; the simulated receive line is used";
    case testing::Hostile::DEV_ZERO: return "is a character device, not a file; the simulated receive line is used";
    case testing::Hostile::FOLDER: return "is a folder, not a file; the simulated receive line is used";
    case testing::Hostile::DEV_NULL:
    case testing::Hostile::EMPTY: return "is empty; the simulated receive line is used";
    case testing::Hostile::SPARSE: return "nor a timing file (line 1: longer than 4096 bytes: not a timing line)";
  }
  return "";
}

size_t openDescriptors() {
  auto entries = std::filesystem::directory_iterator("/proc/self/fd");
  return static_cast<size_t>(std::distance(begin(entries), end(entries)));
}

TEST_P(HostileReceivePath, IsToldInOneLine) {
  TempFolder folder;
  std::filesystem::path path = testing::makeHostilePath(GetParam().kind, folder, "rx");
  SimClock clock;
  const size_t descriptors = openDescriptors();
  BackendChoice choice = chooseWithReceive(clock, path.string());
  EXPECT_EQ(openDescriptors(), descriptors) << "a descriptor was left open";
  ASSERT_EQ(choice.messages.size(), 1u);
  const std::string& message = choice.messages[0];
  EXPECT_EQ(message.rfind("TAVRIN_RX: " + path.string() + " ", 0), 0u) << message;
  EXPECT_NE(message.find(receivePathWords(GetParam().kind)), std::string::npos) << message;
  EXPECT_FALSE(choice.audio);
}

INSTANTIATE_TEST_SUITE_P(Paths, HostileReceivePath, ::testing::ValuesIn(testing::hostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// A live input as the sound card gives it: samples arrive in bursts of 10 ms,
// each burst timed when it is taken, and nothing can be had ahead.
class BurstyInput : public AudioSource {
 public:
  BurstyInput(Clock& clock, std::vector<float> samples, double rate)
      : clock_(clock), samples_(std::move(samples)), rate_(rate) {}
  double sampleRate() const override { return rate_; }
  int64_t takeSamples(std::vector<float>& out, int64_t) override {
    const int64_t now = clock_.monotonicMicros();
    if (start_ < 0) start_ = now;
    size_t arrived = static_cast<size_t>((now - start_) * rate_ / 1e6);
    arrived -= arrived % static_cast<size_t>(rate_ / 100);
    arrived = std::min(arrived, samples_.size());
    if (arrived > taken_) {
      out.insert(out.end(), samples_.begin() + static_cast<std::ptrdiff_t>(taken_),
                 samples_.begin() + static_cast<std::ptrdiff_t>(arrived));
      taken_ = arrived;
      last_ = now;
    }
    return last_;
  }
  std::string describe() const override { return "bursty input"; }

 private:
  Clock& clock_;
  std::vector<float> samples_;
  double rate_;
  int64_t start_ = -1;
  size_t taken_ = 0;
  int64_t last_ = 0;
};

TEST(LiveAudioLine, DecodesFromBurstsAndNeverReportsAChangeBeforeWhatWasKnown) {
  std::vector<float> audio = keyedTextAudio(kText, 20, 8000, 700);
  const double seconds = audio.size() / 8000.0;
  {
    AudioReception reception(20, 800);
    EXPECT_EQ(reception.receive(std::make_unique<BurstyInput>(reception.sim.clock, audio, 8000), seconds), kText);
  }
  // The same line asked directly, every 3 ms, as a receiver on a live line would.
  SimPlatform sim;
  StationConfig config;
  config.toneHz = 800;
  config.speedWpm = 20;
  ToneLine line(sim.clock, std::make_unique<BurstyInput>(sim.clock, audio, 8000), config);
  std::unique_ptr<LineChanges> changes = line.open(0);
  EXPECT_EQ(changes->nextScheduledChange(0), LineChanges::kNoChangeKnown);
  int64_t known = 0, lastKnown = LineChanges::kBeforeAnyChange, after = LineChanges::kBeforeAnyChange;
  int marks = 0;
  for (int64_t t = 0; t < static_cast<int64_t>((seconds + 0.2) * 1e6); t += 3000) {
    sim.clock.advance(3000);
    while (std::optional<LineChange> change = changes->changeAfter(after, known)) {
      if (after != LineChanges::kBeforeAnyChange) {
        EXPECT_GT(change->micros, lastKnown);
      }
      EXPECT_LE(change->micros, known);
      if (change->reading == 1) ++marks;
      after = change->micros;
    }
    EXPECT_GE(known, lastKnown);
    EXPECT_LE(known, sim.clock.monotonicMicros());
    lastKnown = known;
  }
  EXPECT_EQ(marks, 35);  // "CQ DE K2XYZ K": 35 marks
}

}  // namespace
}  // namespace tavrin
