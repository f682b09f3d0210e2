// Reception from audio wakes seldom and still shows each letter on time:
// the soft reading is woken when its next letter could be told, not every
// few milliseconds, from a recording and from a live input whose samples
// come in bursts.  Counted on the virtual clock: every sleep of the
// reception is one wake-up, and each letter's time on the screen is the
// moment of the pass that wrote it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cw/generate/keyed_audio.h"
#include "cw/generate/signal_generator.h"
#include "cw/listen/decode/soft_decoder.h"
#include "cw/listen/reception/receiver.h"
#include "platform/audio_in/sample_replay.h"
#include "support/audio_reception.h"

namespace tavrin {
namespace {

// A sound card's input: the samples arrive a burst at a time, each burst
// once its last sample is due, and are not known before.
class BurstyInput : public AudioSource {
 public:
  BurstyInput(Clock& clock, std::vector<float> samples, double rate, size_t burst)
      : clock_(clock), samples_(std::move(samples)), rate_(rate), burst_(burst) {}
  double sampleRate() const override { return rate_; }
  int64_t takeSamples(std::vector<float>& out, int64_t) override {
    const int64_t now = clock_.monotonicMicros();
    if (start_ < 0) start_ = now;
    const size_t due = static_cast<size_t>(static_cast<double>(now - start_) * 1e-6 * rate_);
    const size_t arrived = std::min(samples_.size(), due / burst_ * burst_);
    if (arrived > taken_) out.insert(out.end(), samples_.begin() + static_cast<std::ptrdiff_t>(taken_),
                                     samples_.begin() + static_cast<std::ptrdiff_t>(arrived));
    taken_ = std::max(taken_, arrived);
    return start_ + static_cast<int64_t>(static_cast<double>(taken_) / rate_ * 1e6);
  }
  std::string describe() const override { return "a bursty input"; }

 private:
  Clock& clock_;
  std::vector<float> samples_;
  double rate_;
  size_t burst_;
  int64_t start_ = -1;
  size_t taken_ = 0;
};

struct WakeCase {
  const char* name;
  float wpm;
  bool live;
};

class ReceptionWakes : public ::testing::TestWithParam<WakeCase> {};

TEST_P(ReceptionWakes, AreFewAndLettersStillComeOnTime) {
  const WakeCase& c = GetParam();
  const std::string text = "CQ TEST DE K2XYZ 5NN TU";
  const double rate = 8000;
  KeyedStreamOptions keying;
  keying.text = text;
  keying.startWpm = keying.endWpm = c.wpm;
  keying.leadInSeconds = 0.5;
  const std::vector<LineSegment> stream = generateKeyedStream(keying);
  KeyedAudioOptions sound;
  sound.sampleRate = rate;
  sound.pitchHz = 700;
  const double snrDb = 10;
  sound.noise = true;
  sound.snrDb = snrDb;
  std::vector<float> samples = renderKeyedAudio(stream, sound);
  const double seconds = static_cast<double>(samples.size()) / rate;

  // Where each letter's last mark ends: a mark followed by two units of space or more.
  const double dotMicros = 1.2e6 / c.wpm;
  std::vector<int64_t> letterEnds;
  int64_t at = 0;
  for (size_t i = 0; i < stream.size(); ++i) {
    at += stream[i].durationMicros;
    if (stream[i].level && (i + 1 == stream.size() || stream[i + 1].durationMicros >= 2 * dotMicros))
      letterEnds.push_back(at);
  }

  testing::AudioReception reception(c.wpm, 700);
  SimPlatform& sim = reception.sim;
  std::unique_ptr<AudioSource> source;
  if (c.live) source = std::make_unique<BurstyInput>(sim.clock, std::move(samples), rate, 160);  // 20 ms bursts
  else source = std::make_unique<SampleReplay>(sim.clock, std::move(samples), rate, "test samples");
  sim.devices->setReceiveLine(std::make_unique<ToneLine>(sim.clock, std::move(source), reception.station.config));
  const int64_t start = sim.clock.monotonicMicros();
  const int64_t end = start + static_cast<int64_t>(seconds * 1e6);
  sim.console.keyAt(end + 500000, "q");
  std::string transcript;
  std::vector<int64_t> shownAt;  // per character written, the moment of the pass that wrote it
  int wakes = 0;
  sim.clock.setWakeLatency([&](int64_t) {
    while (shownAt.size() < transcript.size()) shownAt.push_back(sim.clock.monotonicMicros() - start);
    if (sim.clock.monotonicMicros() < end) ++wakes;
    return int64_t{0};
  });
  receiveMorseWithTranscript(reception.station, transcript);
  while (shownAt.size() < transcript.size()) shownAt.push_back(sim.clock.monotonicMicros() - start);

  while (!transcript.empty() && transcript.back() == ' ') transcript.pop_back();
  ASSERT_EQ(transcript, text);
  // Two hundred a second was the live line's look every 5 ms.
  EXPECT_LE(wakes / seconds, 30) << wakes << " wake-ups in " << seconds << " s";
  // Each letter once its gap is told (2.2 dots), the detector's filter
  // and a burst of the input later: within 60 ms more.
  const double waitMicros = SoftDecoder::kLetterWaitUnits * dotMicros;
  size_t letter = 0;
  for (size_t i = 0; i < transcript.size(); ++i) {
    if (transcript[i] == ' ') continue;
    ASSERT_LT(letter, letterEnds.size());
    const double late = static_cast<double>(shownAt[i] - letterEnds[letter]) - waitMicros;
    EXPECT_LE(late, 60000) << "letter " << letter << " (" << transcript[i] << ")";
    EXPECT_GE(late, 0) << "letter " << letter << " (" << transcript[i] << ")";
    ++letter;
  }
}

INSTANTIATE_TEST_SUITE_P(Speeds, ReceptionWakes,
                         ::testing::Values(WakeCase{"recording15wpm", 15, false},
                                           WakeCase{"recording25wpm", 25, false},
                                           WakeCase{"recording35wpm", 35, false},
                                           WakeCase{"live25wpm", 25, true},
                                           WakeCase{"live35wpm", 35, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin
