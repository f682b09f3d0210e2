// Reception of what a real band does beyond steady white noise, on files
// keyed by ebook2cw where the condition allows (and by the own generator
// beside them): noise alone after an over, and static crashes (read with
// the noise blanker, as an operator hearing them switches it in).
// Each row states how much may go wrong.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "cw/generate/signal_generator.h"
#include "platform/audio_in/sound_file.h"
#include "platform/files/plain_file.h"
#include "support/audio_reception.h"
#include "support/band_audio.h"
#include "support/external_keyer.h"

namespace tavrin {
namespace {

enum class Keyer { OWN, EBOOK2CW };

struct BandCase {
  const char* name;
  Keyer keyer;
  double rate;
  float wpm;
  const char* text;
  double snrDb;
  bool crashes;
  double noiseAfterSeconds;  // noise alone after the text
  size_t mostErrors;         // against the text, everything printed after it counted
};

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/tavrin-band-XXXXXX";
    path_ = ::mkdtemp(pattern) ? pattern : "";
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The text keyed clean, half a second of silence before it; empty where the
// keyer cannot run, with the reason.
std::vector<float> keyedClean(const BandCase& c, const std::string& folder, std::string& reason) {
  std::vector<float> samples(static_cast<size_t>(0.5 * c.rate), 0.0f);
  if (c.keyer == Keyer::OWN) {
    std::vector<float> keyed = testing::keyedTextAudio(c.text, c.wpm, c.rate, 700);
    samples.insert(samples.end(), keyed.begin(), keyed.end());
    return samples;
  }
  testing::ExternalKeying keying;
  keying.text = c.text;
  keying.wpm = c.wpm;
  keying.pitchHz = 620;
  keying.sampleRate = static_cast<int>(c.rate);
  keying.mp3Kbps = 32;
  const std::string path = testing::keyWithExternalKeyer(keying, folder, reason);
  if (path.empty()) return {};
  SimClock clock;
  std::unique_ptr<SoundFileReplay> replay;
  std::string error;
  PlainFile file = PlainFile::open(path);
  if (!file.isOpen() || SoundFileReplay::open(clock, path, file.release(), replay, error) != SoundFileResult::READ) {
    reason = "its MP3 is refused: " + error;
    return {};
  }
  std::vector<float> keyed;
  replay->takeSamples(keyed, clock.monotonicMicros() + static_cast<int64_t>(replay->size() / c.rate * 1e6) + 1000000);
  samples.insert(samples.end(), keyed.begin(), keyed.end());
  return samples;
}

// The key-down power: the mean power of the loudest tenth of 10 ms windows.
double keyDownPower(const std::vector<float>& samples, double rate) {
  const size_t window = static_cast<size_t>(rate / 100);
  std::vector<double> powers;
  for (size_t at = 0; at + window <= samples.size(); at += window) {
    double sum = 0;
    for (size_t i = at; i < at + window; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    powers.push_back(sum / static_cast<double>(window));
  }
  std::sort(powers.rbegin(), powers.rend());
  double sum = 0;
  const size_t top = std::max<size_t>(1, powers.size() / 10);
  for (size_t i = 0; i < top; ++i) sum += powers[i];
  return sum / static_cast<double>(top);
}

class BandReception : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandReception, CopiesWithinItsBound) {
  const BandCase& c = GetParam();
  TempFolder folder;
  std::string reason;
  std::vector<float> samples = keyedClean(c, folder.path(), reason);
  if (samples.empty() && !testing::externalKeyerPresent(reason)) GTEST_SKIP() << reason;
  ASSERT_FALSE(samples.empty()) << reason;
  const double power = keyDownPower(samples, c.rate);
  samples.resize(samples.size() + static_cast<size_t>(c.noiseAfterSeconds * c.rate), 0.0f);
  // White noise at the SNR in 2500 Hz.
  std::mt19937 engine(17);
  std::normal_distribution<double> noise(0, std::sqrt(power / std::pow(10.0, c.snrDb / 10) * (c.rate / 2) / 2500));
  for (float& s : samples) s = static_cast<float>(s + noise(engine));
  if (c.crashes) testing::addCrashes(samples, c.rate, power, 23);

  testing::AudioReception reception(c.wpm, 800);
  reception.noiseBlanker = c.crashes;  // the operator switches it in against static
  const std::string received = reception.receive(std::move(samples), c.rate);
  EXPECT_LE(editDistance(received, c.text), c.mostErrors) << "copied: " << received;
}

constexpr const char* kOver = "CQ CQ DE W1AW W1AW K";
constexpr const char* kCrashText = "CQ CQ DE W1AW W1AW PSE K TEST DE K2XYZ K2XYZ UR RST 579 579 NAME JOE QTH BOSTON HW?";

INSTANTIATE_TEST_SUITE_P(
    Band, BandReception,
    ::testing::Values(BandCase{"noiseAfterAnOver8kHz", Keyer::OWN, 8000, 25, kOver, 6, false, 120, 2},
                      BandCase{"noiseAfterAnOverExternal48kHz", Keyer::EBOOK2CW, 48000, 25, kOver, 6, false, 60, 2},
                      BandCase{"crashesExternal8kHz", Keyer::EBOOK2CW, 8000, 25, kCrashText, 6, true, 0, 3},
                      BandCase{"crashesExternal48kHz", Keyer::EBOOK2CW, 48000, 25, kCrashText, 6, true, 0, 7},
                      BandCase{"crashes8kHz", Keyer::OWN, 8000, 25, kCrashText, 6, true, 0, 3}),
    [](const ::testing::TestParamInfo<BandCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin
