// A station set far from the sender's speed: the first guess of the speed is
// the station's own, and the copy must not stay on it.  Files keyed by
// ebook2cw (its sine restarted at every element) at the sender's speed, in
// white noise, read with F9 and by the listening while typing; the listening
// is looked at every few milliseconds or seldom, as its thread may be.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cw/listen/reception/continuous_reception.h"
#include "platform/audio_in/sample_replay.h"
#include "platform/audio_in/sound_file.h"
#include "platform/files/plain_file.h"
#include "support/audio_reception.h"
#include "support/external_keyer.h"
#include "support/sim_station.h"

namespace tavrin {
namespace {

using testing::AudioReception;

constexpr double kRate = 8000;
constexpr double kPitchHz = 620;  // no whole cycles per element: the phase jumps between them
constexpr double kClean = 99;
const std::string kText =
    "CQ CQ DE K2XYZ K2XYZ PSE K TNX FER CALL UR RST 579 579 NAME JOHN QTH BOSTON HW? "
    "SO HR RIG IS 100W ES ANT DIPOLE WX SUNNY TEMP 20C";

// The text keyed by ebook2cw at `wpm`, read back as samples; empty with the reason.
std::vector<float> externalKeying(float wpm, const std::string& folder, std::string& reason) {
  testing::ExternalKeying keying;
  keying.text = kText;
  keying.wpm = wpm;
  keying.pitchHz = kPitchHz;
  keying.sampleRate = static_cast<int>(kRate);
  keying.mp3Kbps = 32;
  const std::string path = testing::keyWithExternalKeyer(keying, folder, reason);
  std::vector<float> samples;
  if (path.empty()) return samples;
  SimClock clock;
  std::unique_ptr<SoundFileReplay> replay;
  PlainFile file = PlainFile::open(path);
  if (!file.isOpen() || SoundFileReplay::open(clock, path, file.release(), replay, reason) != SoundFileResult::READ)
    return samples;
  // A recording plays ahead: all of it is due a second after its length.
  replay->takeSamples(samples, static_cast<int64_t>(replay->size() / kRate * 1e6) + 1000000);
  return samples;
}

// White noise for `snrDb`: the key-down tone's power (the loudest 10 ms)
// over the noise's in 2500 Hz.
void addNoise(std::vector<float>& samples, double snrDb) {
  const size_t window = static_cast<size_t>(kRate / 100);
  double loudest = 0;
  for (size_t at = 0; at + window <= samples.size(); at += window) {
    double power = 0;
    for (size_t i = at; i < at + window; ++i) power += samples[i] * samples[i];
    loudest = std::max(loudest, power / window);
  }
  const double variance = loudest / std::pow(10.0, snrDb / 10) * (kRate / 2) / 2500;
  std::mt19937 random(31);
  std::normal_distribution<double> noise(0, std::sqrt(variance));
  for (float& s : samples) s = static_cast<float>(s + noise(random));
}

// The listening while typing over the audio: the program thread takes what
// was decoded every `lookMicros`, as a waiting screen does.
std::string listenTo(AudioReception& r, std::vector<float> samples, int64_t lookMicros) {
  const double seconds = samples.size() / kRate;
  r.station.listen.always = true;
  r.station.listen.onThread = false;
  r.sim.devices->setReceiveLine(
      std::make_unique<ToneLine>(r.sim.clock, std::make_unique<SampleReplay>(r.sim.clock, std::move(samples), kRate,
                                                                             "test samples"),
                                 r.station.config));
  ContinuousReception listening(r.station, false);
  std::string heard;
  const int64_t end = r.sim.clock.monotonicMicros() + static_cast<int64_t>((seconds + 1) * 1e6);
  while (r.sim.clock.monotonicMicros() < end) {
    r.sim.clock.advance(lookMicros);
    heard += listening.take().text;
  }
  while (!heard.empty() && heard.back() == ' ') heard.pop_back();
  return heard;
}

struct FarCase {
  const char* name;
  float senderWpm;
  float stationWpm;
  double snrDb;
  // Characters of the text each may get wrong.  (The listening reads the
  // held hard line, not the detector's soft evidence: what it heard before
  // the filter was matched to the sender is not read again.)
  size_t mostWrongF9;
  size_t mostWrongListening;
};

class FarFromTheSetSpeed : public ::testing::TestWithParam<FarCase> {};

TEST_P(FarFromTheSetSpeed, IsCopiedAsAtItsOwnSpeed) {
  const FarCase& c = GetParam();
  testing::TempFolder folder;
  std::string reason;
  std::vector<float> samples = externalKeying(c.senderWpm, folder.path().string(), reason);
  if (samples.empty() && !testing::externalKeyerPresent(reason)) GTEST_SKIP() << reason;
  ASSERT_FALSE(samples.empty()) << reason;
  if (c.snrDb < kClean) addNoise(samples, c.snrDb);
  {
    AudioReception f9(c.stationWpm, 800);
    const std::string received = f9.receive(samples, kRate);
    EXPECT_LE(testing::editDistance(received, kText), c.mostWrongF9) << "F9: " << received;
  }
  for (int64_t lookMicros : {7000, 50000, 130000}) {
    AudioReception listening(c.stationWpm, 800);
    const std::string heard = listenTo(listening, samples, lookMicros);
    EXPECT_LE(testing::editDistance(heard, kText), c.mostWrongListening)
        << "listening, looked at every " << lookMicros / 1000 << " ms: " << heard;
  }
}

// Of the 129 characters: what is lost is the first word or two, read
// before the speed was told (a sender much faster than the station's speed
// has its gaps filled in by the filter first matched to it).  Stuck on the
// station's speed, the 25 WPM sender read by a station set to 60 came out
// as E, T and M for some thirty seconds when listening (84 wrong), and the
// 50 WPM sender read by one set to 20 as strings of S, H and 5 for its
// first five words (32 to 40 wrong).  Before the first words were read
// again through the filter matched to the sender, F9 got 35 wrong of the
// 50 WPM sender at -6 dB (18 when set to 50), 10 in the clear and 7 at
// 0 dB, and the listening 40 at -6 dB.  A sender slower than the station
// is read as well as at its own speed.
INSTANTIATE_TEST_SUITE_P(
    Senders, FarFromTheSetSpeed,
    ::testing::Values(FarCase{"wpm25AtStation60Minus6dB", 25, 60, -6, 6, 8},
                      FarCase{"wpm25AtStation60At0dB", 25, 60, 0, 3, 3},
                      FarCase{"wpm35AtStation20At0dB", 35, 20, 0, 2, 3},
                      FarCase{"wpm35AtStation20Minus6dB", 35, 20, -6, 6, 12},
                      FarCase{"wpm50AtStation20", 50, 20, kClean, 3, 15},
                      FarCase{"wpm50AtStation20At0dB", 50, 20, 0, 5, 8},
                      FarCase{"wpm50AtStation20Minus6dB", 50, 20, -6, 20, 36},
                      FarCase{"wpm12AtStation20Minus6dB", 12, 20, -6, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin
