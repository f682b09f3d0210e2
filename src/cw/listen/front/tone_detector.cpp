#include "cw/listen/front/tone_detector.h"

#include <algorithm>

#include "cw/listen/front/pitch_range.h"

namespace tavrin {

namespace {

// Audio kept before a tone is copied, read again once it is: a tone beside
// the operator's pitch is waited on for three seconds first.
constexpr double kKeptSeconds = 4.5;
constexpr double kFoundSeconds = 1.0;  // ... and of a tone found as it comes up
// Baseband kept to be read again once the sender's speed is found far from
// the first guess: as long as a decoder holds its first words back.
constexpr double kRevisedSeconds = 5.0;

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

NoiseBlankerSettings blankerSettings(const ToneDetectorSettings& settings) {
  NoiseBlankerSettings blanker;
  blanker.sampleRate = rateOf(settings);
  return blanker;
}

}  // namespace

ToneDetector::ToneDetector(const ToneDetectorSettings& settings)
    : blanking_(settings.noiseBlanker),
      blanker_(blankerSettings(settings)), finder_(rateOf(settings), settings.startPitchHz),
      channel_(channelSettings(settings)) {
  channel_.baseband().reviseEvidence(kRevisedSeconds);
}

// The channel reads the sample; the finder then looks at the spectrum, and
// what it decides (the noise floor, the tone moving, a tone found) goes to
// the channel before the next.
void ToneDetector::feed(float sample, bool cut, std::vector<LevelChange>& changes) {
  channel_.feed(sample, cut, changes);
  const FinderVerdict verdict = finder_.feed(sample, channel_.pitchHz());
  BasebandChannel& baseband = channel_.baseband();
  if (verdict.spectrum) baseband.setNoiseDensity(verdict.noiseDensity);
  if (verdict.besideKnown) baseband.setNoiseDensityBeside(verdict.besideDensity);
  if (verdict.follow) channel_.follow(verdict.followHz);
  if (verdict.found) channel_.moveTo(verdict.foundHz);
  baseband.setListening(finder_.copying(), finder_.present());
  if (verdict.found) {
    // A tone waited on is read from its start; one found as it comes up, from
    // just before (seconds of what was there before it would only mislead
    // the levels and the pitch).
    const double seconds = verdict.fromItsStart ? kKeptSeconds : kFoundSeconds;
    // The levels are primed from where the tone was last heard: the
    // short spectrum that found it as it came up, or (its over ended while
    // it was waited on) the last full one to hold it, the second half of
    // what is primed from.
    const size_t primeBefore = static_cast<size_t>(verdict.unheardSeconds * channel_.sampleRate());
    const size_t prime = primeBefore > 0 ? 2 * finder_.spectrumSamples() : finder_.shortSpectrumSamples();
    channel_.readKeptAgain(prime, primeBefore, static_cast<size_t>(seconds * channel_.sampleRate()), changes);
  }
}

// The stages run the blanker's delay behind the audio: what they stamp is
// put back to the audio's own sample.
void ToneDetector::process(const float* samples, size_t count, std::vector<LevelChange>& changes) {
  if (!blanking_) {
    for (size_t i = 0; i < count; ++i) feed(samples[i], false, changes);
    return;
  }
  blanked_.assign(samples, samples + count);
  cut_.resize(count);
  blanker_.process(blanked_.data(), count, cut_.data());
  const size_t first = changes.size();
  for (size_t i = 0; i < count; ++i) feed(blanked_[i], cut_[i] != 0, changes);
  const int64_t delay = static_cast<int64_t>(blanker_.delaySamples());
  for (size_t i = first; i < changes.size(); ++i) changes[i].sample = std::max<int64_t>(0, changes[i].sample - delay);
}

void ToneDetector::takeEvidence(std::vector<MarkEvidence>& out) { stampEvidence(out, &BasebandChannel::takeEvidence); }

void ToneDetector::takeRevisedEvidence(std::vector<MarkEvidence>& out) {
  stampEvidence(out, &BasebandChannel::takeRevisedEvidence);
}

void ToneDetector::stampEvidence(std::vector<MarkEvidence>& out, void (BasebandChannel::*take)(std::vector<MarkEvidence>&)) {
  const size_t first = out.size();
  (channel_.baseband().*take)(out);
  const int64_t delay = blanking_ ? static_cast<int64_t>(blanker_.delaySamples()) : 0;
  for (size_t i = first; i < out.size(); ++i) out[i].sample = std::max<int64_t>(0, out[i].sample - delay);
}

int ToneDetector::level() const { return channel_.baseband().level(); }
int64_t ToneDetector::samplesFed() const { return channel_.samplesFed(); }
double ToneDetector::sampleRate() const { return channel_.sampleRate(); }
int64_t ToneDetector::latencySamples() const {
  return channel_.latencySamples() + (blanking_ ? static_cast<int64_t>(blanker_.delaySamples()) : 0);
}

ToneFigures ToneDetector::figures() const {
  ToneFigures f = channel_.figures();
  f.locked = finder_.locked();
  f.atOperatorPitch = finder_.locked() && finder_.atOperatorPitch(channel_.pitchHz());
  return f;
}

int64_t ToneDetector::heldSamples() const {
  return finder_.waiting() ? static_cast<int64_t>(kKeptSeconds * channel_.sampleRate()) : 0;
}

void ToneDetector::setOperatorPitch(double hz) { finder_.setOperatorPitch(hz); }

}  // namespace tavrin
