// Reception of what a real band does beyond steady white noise, on files
// keyed by ebook2cw where the condition allows (and by the own generator
// beside them): noise alone after an over, static crashes (read with the
// noise blanker, as an operator hearing them switches it in), a neighbour
// close by who was sending first (the wanted station tuned to the sidetone
// pitch), Rayleigh fading and slow, deep QSB.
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
// Rayleigh: one path, 0.5 Hz Doppler spread, the SNR at its mean power;
// QSB: 0 to -15 dB five seconds round, the SNR at its peak.
enum class Fading { NONE, RAYLEIGH, QSB };
constexpr double kRayleighDopplerHz = 0.5, kQsbDepthDb = 15, kQsbHz = 0.2;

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
  double neighbourOffsetHz = 0;  // a neighbour this far above the wanted pitch (0: none)
  double neighbourDb = 0;        // ... this much stronger than the wanted signal
  Fading fading = Fading::NONE;
};

constexpr const char* kOver = "CQ CQ DE W1AW W1AW K";
constexpr const char* kCrashText = "CQ CQ DE W1AW W1AW PSE K TEST DE K2XYZ K2XYZ UR RST 579 579 NAME JOE QTH BOSTON HW?";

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

constexpr double kOwnPitchHz = 700, kExternalPitchHz = 620;

double wantedPitch(const BandCase& c) { return c.keyer == Keyer::OWN ? kOwnPitchHz : kExternalPitchHz; }

// `text` keyed clean at `pitchHz`, half a second of silence before it;
// empty where the keyer cannot run, with the reason.
std::vector<float> keyedClean(const BandCase& c, const std::string& text, double pitchHz, const std::string& folder,
                              std::string& reason) {
  std::vector<float> samples(static_cast<size_t>(0.5 * c.rate), 0.0f);
  if (c.keyer == Keyer::OWN) {
    std::vector<float> keyed = testing::keyedTextAudio(text, c.wpm, c.rate, pitchHz);
    samples.insert(samples.end(), keyed.begin(), keyed.end());
    return samples;
  }
  testing::ExternalKeying keying;
  keying.text = text;
  keying.wpm = c.wpm;
  keying.pitchHz = static_cast<int>(pitchHz);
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

// What the neighbour sends: longer than any wanted text, so that it keys
// from before the wanted station's first mark to after its last.
constexpr const char* kNeighbourText =
    "GL OM ES TNX FER QSO 73 DE N0QRM N0QRM TU QRZ? UR 599 5NN BK "
    "GL OM ES TNX FER QSO 73 DE N0QRM N0QRM TU QRZ? UR 599 5NN BK";

// The wanted signal with the case's neighbour, who sends first.
bool addNeighbour(const BandCase& c, const std::string& folder, std::vector<float>& samples, std::string& reason) {
  std::vector<float> neighbour = keyedClean(c, kNeighbourText, wantedPitch(c) + c.neighbourOffsetHz, folder, reason);
  if (neighbour.empty()) return false;
  samples = testing::withNeighbour(samples, keyDownPower(samples, c.rate), neighbour, keyDownPower(neighbour, c.rate),
                                   c.neighbourDb, c.rate);
  return true;
}

class BandReception : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandReception, CopiesWithinItsBound) {
  const BandCase& c = GetParam();
  TempFolder folder;
  std::string reason;
  std::vector<float> samples = keyedClean(c, c.text, wantedPitch(c), folder.path(), reason);
  if (samples.empty() && !testing::externalKeyerPresent(reason)) GTEST_SKIP() << reason;
  ASSERT_FALSE(samples.empty()) << reason;
  const double power = keyDownPower(samples, c.rate);
  if (c.fading == Fading::RAYLEIGH) testing::fadeRayleigh(samples, c.rate, wantedPitch(c), kRayleighDopplerHz, 3);
  if (c.fading == Fading::QSB) testing::fadeSinusoidally(samples, c.rate, kQsbDepthDb, kQsbHz);
  if (c.neighbourOffsetHz > 0) {
    ASSERT_TRUE(addNeighbour(c, folder.path(), samples, reason)) << reason;
  }
  samples.resize(samples.size() + static_cast<size_t>(c.noiseAfterSeconds * c.rate), 0.0f);
  // White noise at the SNR in 2500 Hz.
  std::mt19937 engine(17);
  std::normal_distribution<double> noise(0, std::sqrt(power / std::pow(10.0, c.snrDb / 10) * (c.rate / 2) / 2500));
  for (float& s : samples) s = static_cast<float>(s + noise(engine));
  if (c.crashes) testing::addCrashes(samples, c.rate, power, 23);

  // With a neighbour, the operator has tuned the wanted station to the sidetone pitch.
  testing::AudioReception reception(c.wpm, c.neighbourOffsetHz > 0 ? static_cast<float>(wantedPitch(c)) : 800);
  reception.noiseBlanker = c.crashes;  // the operator switches it in against static
  const std::string received = reception.receive(std::move(samples), c.rate);
  const size_t errors = editDistance(received, c.text);
  EXPECT_LE(errors, c.mostErrors) << errors << " wrong; copied: " << received;
  // What the neighbour sent before the wanted station started is not copied:
  // the copy does not begin with the neighbour's first word.
  if (c.neighbourOffsetHz > 0) {
    const std::string neighbours = std::string(kNeighbourText).substr(0, std::string(kNeighbourText).find(' ') + 1);
    EXPECT_NE(received.substr(0, neighbours.size()), neighbours) << "copied: " << received;
  }
}

// The neighbour rows' texts: what the wanted station sends.
constexpr const char* kWantedText = kCrashText;
constexpr const char* kDigitsFirst = "5W 559 JOHN AGN QRZ? KN IS HW? TNX 5W UR CUL IS KN";
// The faded rows' text: long enough for a dozen fades.
constexpr const char* kFadeText =
    "CQ CQ DE W1AW W1AW PSE K TEST DE K2XYZ K2XYZ UR RST 579 579 NAME JOE QTH BOSTON HW? THE QUICK BROWN FOX "
    "JUMPS OVER THE LAZY DOG 1234567890 TNX FER CALL ES HPE CUAGN 73";

INSTANTIATE_TEST_SUITE_P(
    Band, BandReception,
    ::testing::Values(BandCase{"noiseAfterAnOver8kHz", Keyer::OWN, 8000, 25, kOver, 6, false, 120, 2},
                      BandCase{"noiseAfterAnOverExternal48kHz", Keyer::EBOOK2CW, 48000, 25, kOver, 6, false, 60, 2},
                      BandCase{"tenMinutesOfNoiseAfterAnOver8kHz", Keyer::OWN, 8000, 25, kOver, 6, false, 600, 0},
                      BandCase{"tenMinutesOfNoiseAfterAnOverExternal48kHz", Keyer::EBOOK2CW, 48000, 25, kOver, 6, false, 600, 0},
                      BandCase{"crashesExternal8kHz", Keyer::EBOOK2CW, 8000, 25, kCrashText, 6, true, 0, 3},
                      BandCase{"crashesExternal48kHz", Keyer::EBOOK2CW, 48000, 25, kCrashText, 6, true, 0, 7},
                      BandCase{"crashes8kHz", Keyer::OWN, 8000, 25, kCrashText, 6, true, 0, 3},
                      // A neighbour 60 Hz above, 6 dB weaker, and 150 Hz above, as strong and 6 dB stronger.
                      BandCase{"neighbour60HzExternal48kHz", Keyer::EBOOK2CW, 48000, 25, kWantedText, 0, false, 0, 1, 60, -6},
                      BandCase{"neighbour60HzExternal8kHz", Keyer::EBOOK2CW, 8000, 25, kWantedText, 0, false, 0, 1, 60, -6},
                      BandCase{"neighbour60Hz48kHz", Keyer::OWN, 48000, 25, kWantedText, 0, false, 0, 1, 60, -6},
                      BandCase{"neighbour150HzExternal48kHz", Keyer::EBOOK2CW, 48000, 25, kWantedText, 0, false, 0, 1, 150, 0},
                      BandCase{"neighbour150HzStrongerExternal48kHz", Keyer::EBOOK2CW, 48000, 25, kWantedText, 0, false, 0, 1, 150, 6},
                      BandCase{"neighbour150HzStrongerExternal8kHz", Keyer::EBOOK2CW, 8000, 25, kWantedText, 0, false, 0, 1, 150, 6},
                      BandCase{"neighbour150Hz8kHz", Keyer::OWN, 8000, 25, kWantedText, 0, false, 0, 1, 150, 0},
                      // Its first letter a long one, read again from the audio kept once it is found.
                      BandCase{"neighbour150HzStrongerFirstDigits8kHz", Keyer::OWN, 8000, 25, kDigitsFirst, 0, false, 0, 0, 150, 6},
                      BandCase{"neighbour150HzFirstDigits48kHz", Keyer::OWN, 48000, 25, kDigitsFirst, 0, false, 0, 1, 150, 0},
                      BandCase{"rayleighExternal48kHz", Keyer::EBOOK2CW, 48000, 25, kFadeText, 6, false, 0, 28, 0, 0, Fading::RAYLEIGH},
                      BandCase{"rayleighExternal8kHz", Keyer::EBOOK2CW, 8000, 25, kFadeText, 6, false, 0, 30, 0, 0, Fading::RAYLEIGH},
                      BandCase{"rayleighAtNoughtExternal48kHz", Keyer::EBOOK2CW, 48000, 25, kFadeText, 0, false, 0, 42, 0, 0, Fading::RAYLEIGH},
                      BandCase{"rayleigh48kHz", Keyer::OWN, 48000, 25, kFadeText, 6, false, 0, 42, 0, 0, Fading::RAYLEIGH},
                      BandCase{"qsbExternal48kHz", Keyer::EBOOK2CW, 48000, 25, kFadeText, 0, false, 0, 56, 0, 0, Fading::QSB},
                      BandCase{"qsb8kHz", Keyer::OWN, 8000, 25, kFadeText, 0, false, 0, 53, 0, 0, Fading::QSB}),
    [](const ::testing::TestParamInfo<BandCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin
