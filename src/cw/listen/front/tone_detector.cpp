#include "cw/listen/front/tone_detector.h"

#include <algorithm>

#include "cw/listen/front/pitch_range.h"

namespace tavrin {

namespace {

constexpr double kKeptSeconds = 1.0;  // audio kept before a lock, read once the tone is found

double rateOf(const ToneDetectorSettings& settings) { return std::clamp(settings.sampleRate, 4000.0, 192000.0); }

ToneChannelSettings channelSettings(const ToneDetectorSettings& settings) {
  ToneChannelSettings channel;
  channel.sampleRate = rateOf(settings);
  channel.pitchHz = std::clamp<double>(settings.startPitchHz, kLowestPitchHz, kHighestPitchHz);
  channel.startWpm = settings.startWpm;
  channel.lowestPitchHz = kLowestPitchHz;
  channel.highestPitchHz = kHighestPitchHz;
  channel.keepSeconds = kKeptSeconds;
  return channel;
}

}  // namespace

ToneDetector::ToneDetector(const ToneDetectorSettings& settings)
    : finder_(rateOf(settings), settings.startPitchHz), channel_(channelSettings(settings)) {}

// The channel reads the sample; the finder then looks at the spectrum, and
// what it decides (the noise floor, the tone moving, a tone found) goes to
// the channel before the next.
void ToneDetector::feed(float sample, std::vector<LevelChange>& changes) {
  channel_.feed(sample, changes);
  const FinderVerdict verdict = finder_.feed(sample, channel_.pitchHz());
  BasebandChannel& baseband = channel_.baseband();
  if (verdict.spectrum) baseband.setNoiseDensity(verdict.noiseDensity);
  if (verdict.besideKnown) baseband.setNoiseDensityBeside(verdict.besideDensity);
  if (verdict.follow) channel_.follow(verdict.followHz);
  if (verdict.found) channel_.moveTo(verdict.foundHz);
  baseband.setListening(finder_.locked(), finder_.present());
  if (verdict.found) channel_.readKeptAgain(finder_.shortSpectrumSamples(), changes);
}

void ToneDetector::process(const float* samples, size_t count, std::vector<LevelChange>& changes) {
  for (size_t i = 0; i < count; ++i) feed(samples[i], changes);
}

void ToneDetector::takeEvidence(std::vector<MarkEvidence>& out) { channel_.baseband().takeEvidence(out); }

int ToneDetector::level() const { return channel_.baseband().level(); }
int64_t ToneDetector::samplesFed() const { return channel_.samplesFed(); }
double ToneDetector::sampleRate() const { return channel_.sampleRate(); }
int64_t ToneDetector::latencySamples() const { return channel_.latencySamples(); }

ToneFigures ToneDetector::figures() const {
  ToneFigures f = channel_.figures();
  f.locked = finder_.locked();
  f.atOperatorPitch = finder_.locked() && finder_.atOperatorPitch(channel_.pitchHz());
  return f;
}

void ToneDetector::setOperatorPitch(double hz) { finder_.setOperatorPitch(hz); }

}  // namespace tavrin
