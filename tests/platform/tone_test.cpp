// The sidetone rendered into a buffer, as the sound card would play it, and
// the PC speaker's events.

#include <gtest/gtest.h>

#include <linux/input.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/ports/devices.h"
#include "platform/sidetone/pcspkr_tone.h"
#include "platform/setup/sim_platform.h"
#include "platform/ports/simulated_port.h"
#include "platform/files/system_calls.h"
#include "platform/sidetone/tone_generator.h"

namespace tavrin {
namespace {

// Successive calls continue one stream, because the generator keeps its phase and envelope between
// renders.
std::vector<float> renderFrames(ToneGenerator& tone, size_t frames) {
  std::vector<float> samples(frames);
  tone.render(samples.data(), frames);
  return samples;
}

// Pitch from the upward zero crossings, placed between samples by linear
// interpolation: exact to far better than a hertz over a second of tone.
double measuredHz(const std::vector<float>& samples, double sampleRate) {
  double first = -1;
  double last = -1;
  int crossings = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    // A strict test on one side and an inclusive one on the other count a sample of exactly zero
    // once, and keep the divisor below from being zero.
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      // The fraction is how far along the step the line meets zero: from -0.2 to 0.6 it is -0.2 /
      // -0.8 = 0.25, a quarter of a sample after i - 1.
      double at = (i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  // One crossing spans no whole cycle, so there is nothing to divide by; the 0 returned then fails
  // the comparison with any tested pitch.
  if (crossings < 2) return 0;
  // N crossings enclose N - 1 cycles: 801 of them spread over 48000 samples at 48000 Hz give 800
  // Hz.
  return (crossings - 1) * sampleRate / (last - first);
}

// `before` is the last sample of the block played earlier, so a jump at the seam between two
// renders is measured too. The default of 0 stands for silence.
double largestStep(const std::vector<float>& samples, float before = 0.0f) {
  double largest = 0;
  float previous = before;
  for (float s : samples) {
    largest = std::max(largest, static_cast<double>(std::fabs(s - previous)));
    previous = s;
  }
  return largest;
}

// The most a sample may move from the one before without a click: what the
// sine itself moves at full level, plus what the 5 ms envelope adds.
double clickFreeStep(int hz, double sampleRate, int rampFrames) {
  // The two slopes are worst cases that need not fall on the same sample, so their sum is an upper
  // bound. At 1200 Hz, 48000 frames a second and a ramp of 240 frames they are about 0.157 and
  // 0.0065, which allows about 0.164 of the amplitude per sample; the last factor leaves room for
  // rounding.
  double sineSlope = 2.0 * std::numbers::pi * hz / sampleRate;
  double envelopeSlope = std::numbers::pi / (2.0 * rampFrames);
  return ToneGenerator::kAmplitude * (sineSlope + envelopeSlope) * 1.001;
}

struct PitchCase {
  int hz;
  double sampleRate;
};

class SidetonePitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(SidetonePitch, IsWithinOneHertzOfTheSetting) {
  ToneGenerator tone(GetParam().sampleRate);
  tone.start(GetParam().hz);
  // The rise is rendered and thrown away, so that pitch and peak are measured at full level.
  renderFrames(tone, tone.rampFrames());
  std::vector<float> steady = renderFrames(tone, static_cast<size_t>(GetParam().sampleRate));
  EXPECT_NEAR(measuredHz(steady, GetParam().sampleRate), GetParam().hz, 1.0);
  // The highest sample need not sit on the crest. At 1200 Hz and 48000 frames a second a cycle has
  // 40 samples, so the nearest is at most 4.5 degrees off and reads about 0.3 percent low, which
  // the tolerance absorbs.
  float peak = *std::max_element(steady.begin(), steady.end());
  EXPECT_NEAR(peak, ToneGenerator::kAmplitude, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Settings, SidetonePitch,
                         ::testing::Values(PitchCase{400, 48000}, PitchCase{800, 48000}, PitchCase{997, 48000},
                                           PitchCase{1200, 48000}, PitchCase{700, 44100}, PitchCase{1200, 44100}),
                         [](const auto& info) {
                           // The rate is cast to an integer because googletest accepts only
                           // letters, digits and underscores in these names, and a double would
                           // bring a decimal point.
                           return std::to_string(info.param.hz) + "Hz_at_" +
                                  std::to_string(static_cast<int>(info.param.sampleRate));
                         });

TEST(SidetoneEnvelope, RisesAndFallsAlongARaisedCosineOfFiveMilliseconds) {
  const double rate = 48000;
  ToneGenerator tone(rate);
  EXPECT_EQ(tone.rampFrames(), 240);
  // A raised cosine is steepest half way, where it moves pi / (2 * 240), about 0.0065, per frame.
  const double largestEnvelopeStep = std::numbers::pi / (2.0 * tone.rampFrames()) * 1.001;

  // The order matters: the fall starts from the full level that the rise left in the same
  // generator.
  for (bool rising : {true, false}) {
    if (rising) tone.start(800);
    else tone.stop();
    std::vector<double> levels;
    float sample;
    // The ten frames past the ramp show that the level stays put once it has arrived.
    for (int i = 0; i < tone.rampFrames() + 10; ++i) {
      // One frame at a time, because the envelope can only be read between renders.
      tone.render(&sample, 1);
      levels.push_back(tone.envelope());
    }
    double previous = rising ? 0.0 : 1.0;
    for (size_t i = 0; i < levels.size(); ++i) {
      double step = levels[i] - previous;
      EXPECT_LE(std::fabs(step), largestEnvelopeStep) << "frame " << i;
      EXPECT_GE(rising ? step : -step, 0.0) << "frame " << i;
      previous = levels[i];
    }
    // Half way after 2.5 ms, there after 5 ms, and gentle at both ends.
    EXPECT_NEAR(levels[tone.rampFrames() / 2 - 1], 0.5, 0.01);
    // Entry i is the level after i + 1 frames, so this is frame 240, and the end must be reached
    // exactly, with no remainder left sounding.
    EXPECT_DOUBLE_EQ(levels[tone.rampFrames() - 1], rising ? 1.0 : 0.0);
    EXPECT_NEAR(levels[0], rising ? 0.0 : 1.0, 0.001);
    EXPECT_NEAR(levels[tone.rampFrames() - 2], rising ? 1.0 : 0.0, 0.001);
  }
}

TEST(SidetoneEnvelope, SwitchedOnAndOffAtAnyPhaseNeverClicks) {
  const double rate = 48000;
  const int hz = 1200;  // the highest setting moves the most per sample
  const int period = static_cast<int>(rate / hz);
  ToneGenerator tone(rate);
  const double limit = clickFreeStep(hz, rate, tone.rampFrames());
  // A hard switch at the crest would jump by the whole amplitude.
  ASSERT_LT(limit, ToneGenerator::kAmplitude / 2);

  float last = 0.0f;
  // Carries the last sample from one call to the next, so each switch is checked across the seam
  // where it takes effect.
  auto play = [&](size_t frames) {
    std::vector<float> samples = renderFrames(tone, frames);
    double step = largestStep(samples, last);
    last = samples.back();
    return step;
  };
  // A period is 40 frames here, so offsets 0 to 40 put the switch-off at each sample phase of the
  // cycle.
  for (int offset = 0; offset <= period; ++offset) {
    // On, held past the rise, off at each phase of the cycle...
    tone.start(hz);
    EXPECT_LE(play(tone.rampFrames() + offset), limit) << "on, offset " << offset;
    tone.stop();
    EXPECT_LE(play(offset + 7), limit) << "off while falling, offset " << offset;
    // ...on again half way down, off again half way up: an element shorter than the ramp.
    tone.start(hz);
    EXPECT_LE(play(offset + 3), limit) << "on again, offset " << offset;
    tone.stop();
    // A fall from any level ends within the ramp's length, so the one extra frame must be exact
    // silence, and the next round starts from there.
    EXPECT_LE(play(tone.rampFrames() + 1), limit) << "off again, offset " << offset;
    EXPECT_EQ(last, 0.0f);
  }
  // A change of pitch while sounding keeps the phase running.
  tone.start(400);
  // The result is not needed, but the call finishes the rise and updates `last` for the check
  // after the pitch change.
  play(tone.rampFrames());
  tone.start(1200);
  EXPECT_LE(play(period * 3), limit);
}

TEST(SidetoneEnvelope, DevicesStopTheToneByItselfAfterFiftyTicks) {
  SimClock clock;
  auto generator = std::make_unique<ToneGenerator>(48000);
  // Ownership moves into the devices below; this reference stays valid as long as they live.
  ToneGenerator& tone = *generator;
  Devices devices(clock, std::make_unique<SimulatedPort>(clock), std::move(generator));
  // Fifty ticks of 54.8 to 55 ms each, around the PC timer's 18.2 ticks a second.
  EXPECT_GT(kToneLimitMicros, 2740000);
  EXPECT_LT(kToneLimitMicros, 2750000);

  devices.toneOn(800);
  int64_t started = clock.monotonicMicros();
  renderFrames(tone, tone.rampFrames());
  // Rendering does not move the simulated clock, so this lands one microsecond short of the limit,
  // where servicing must leave the tone alone.
  clock.advance(kToneLimitMicros - 1);
  devices.serviceTone();
  std::vector<float> stillSounding = renderFrames(tone, 480);
  EXPECT_NEAR(*std::max_element(stillSounding.begin(), stillSounding.end()), ToneGenerator::kAmplitude, 0.01);
  EXPECT_TRUE(devices.toneSounding());

  clock.advance(1);
  // The limit takes effect when the tone is serviced, not when the clock passes it.
  devices.serviceTone();
  EXPECT_FALSE(devices.toneSounding());
  EXPECT_EQ(clock.monotonicMicros() - started, kToneLimitMicros);
  std::vector<float> fading = renderFrames(tone, tone.rampFrames() + 48);
  // Seeding with the last sounding sample shows that the automatic stop fades like an ordinary one
  // instead of cutting off.
  EXPECT_LE(largestStep(fading, stillSounding.back()), clickFreeStep(800, 48000, tone.rampFrames()));
  EXPECT_EQ(fading.back(), 0.0f);
  EXPECT_EQ(tone.envelope(), 0.0);
}

// ---- PC speaker ----------------------------------------------------------

class SpeakerMachine : public SystemCalls {
 public:
  std::vector<std::string> calls;
  // A negative errno value that `open` returns as it is; 0 lets it succeed with descriptor 5.
  int openError = 0;
  int open(const char* path, int) override {
    calls.push_back(std::string("open ") + path);
    return openError ? openError : 5;
  }
  int ioctl(int, unsigned long, void*) noexcept override { return 0; }
  long write(int fd, const void* data, size_t size) noexcept override {
    const input_event* event = static_cast<const input_event*>(data);
    // Any event that is not a tone is recorded as "other", so a stray write would break the exact
    // list a test expects.
    std::string kind = event->type == EV_SND && event->code == SND_TONE ? "tone" : "other";
    calls.push_back("write " + std::to_string(fd) + " " + kind + " " + std::to_string(event->value));
    return static_cast<long>(size);
  }
  int close(int fd) override {
    calls.push_back("close " + std::to_string(fd));
    return 0;
  }
  bool readTextFile(const std::string&, std::string&) override { return false; }
  std::vector<std::string> listDirectory(const std::string&) override { return {}; }
};

TEST(PcSpeaker, SoundsTheToneAndIsSilencedWhenDone) {
  SpeakerMachine machine;
  std::string message;
  auto speaker = PcSpeakerTone::open(machine, PcSpeakerTone::kDefaultDevice, message);
  ASSERT_TRUE(speaker) << message;
  speaker->start(750);
  speaker->stop();
  speaker->start(600);
  // Destroyed while 600 Hz still sounds: the tone has to be written off before the descriptor is
  // closed.
  speaker.reset();
  EXPECT_EQ(machine.calls,
            (std::vector<std::string>{std::string("open ") + PcSpeakerTone::kDefaultDevice, "write 5 tone 750",
                                      "write 5 tone 0", "write 5 tone 600", "write 5 tone 0", "close 5"}));
}

TEST(PcSpeaker, DeviceThatCannotBeOpenedNamesTheGroupOrTheDriver) {
  for (auto [error, fix] : {std::pair{-EACCES, "usermod -aG input $USER"}, {-ENOENT, "sudo modprobe pcspkr"}}) {
    SpeakerMachine machine;
    machine.openError = error;
    std::string message;
    EXPECT_FALSE(PcSpeakerTone::open(machine, "/dev/input/event3", message));
    // Position 0 means that the message begins with the device's path.
    EXPECT_EQ(message.find("/dev/input/event3"), 0u) << message;
    EXPECT_NE(message.find(fix), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace tavrin
