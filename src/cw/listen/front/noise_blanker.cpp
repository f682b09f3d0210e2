#include "cw/listen/front/noise_blanker.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

constexpr double kBackNearLevel = 2;  // 3 dB

size_t samplesOf(double seconds, double rate) { return std::max<size_t>(1, static_cast<size_t>(seconds * rate)); }

// The step of an exponential average over `seconds`.
double averageStep(double seconds, double rate) { return 1.0 - std::exp(-1.0 / std::max(1.0, seconds * rate)); }

}  // namespace

NoiseBlanker::NoiseBlanker(const NoiseBlankerSettings& settings)
    : threshold_(std::pow(10.0, settings.overLevelDb / 10)),
      longest_(samplesOf(settings.longestBurstSeconds, settings.sampleRate)),
      guard_(samplesOf(settings.guardSeconds, settings.sampleRate)),
      recentPowers_(samplesOf(settings.burstAverageSeconds, settings.sampleRate), 0.0),
      riseStep_(averageStep(settings.levelRiseSeconds, settings.sampleRate)),
      levelStep_(averageStep(settings.levelAverageSeconds, settings.sampleRate)),
      delay_(std::max(samplesOf(settings.delaySeconds, settings.sampleRate), guard_ + 2)),
      held_(delay_ + 1, 0.0f),
      cut_(held_.size(), 0) {}

void NoiseBlanker::process(float* samples, size_t count, uint8_t* cut) {
  for (size_t i = 0; i < count; ++i) {
    const size_t slot = newest_ % held_.size();
    held_[slot] = samples[i];
    cut_[slot] = 0;
    watch(samples[i]);
    const size_t out = (newest_ - delay_) % held_.size();
    const bool wasCut = newest_ >= delay_ && cut_[out];
    samples[i] = newest_ >= delay_ && !wasCut ? held_[out] : 0.0f;
    if (cut) cut[i] = wasCut;
    blankedSamples_ += wasCut;
    ++newest_;
  }
}

// Marks the held samples from `from` to the newest cut (or not).
void NoiseBlanker::markHeld(uint64_t from, bool cut) {
  const uint64_t oldest = newest_ + 1 >= held_.size() ? newest_ + 1 - held_.size() : 0;
  for (uint64_t at = std::max(from, oldest); at <= newest_; ++at) cut_[at % held_.size()] = cut;
}

void NoiseBlanker::watch(float sample) {
  const double power = static_cast<double>(sample) * sample;
  // A box average: the burst's power leaves it a fixed time after the burst.
  double& oldest = recentPowers_[newest_ % recentPowers_.size()];
  recentSum_ += power - oldest;
  oldest = power;
  if (newest_ % recentPowers_.size() == 0) {  // against the sum's drift
    recentSum_ = 0;
    for (double p : recentPowers_) recentSum_ += p;
  }
  const double burstPower = recentSum_ / static_cast<double>(recentPowers_.size());
  // The first box of audio sets the band's level; nothing before it is a burst.
  if (newest_ < recentPowers_.size()) {
    levelPower_ = burstPower;
    return;
  }
  const bool loud = burstPower > threshold_ * levelPower_;
  if (!inBurst_) {
    if (loud) {
      inBurst_ = true;
      burstStart_ = newest_;
      quietAfter_ = 0;
      burstEnergy_ = power;
      markHeld(burstStart_ > guard_ ? burstStart_ - guard_ : 0, true);
    } else {
      // The band's envelope: up quickly, down slowly; what stands well above
      // it without being a burst (a weaker crash) moves it no more than
      // twice its level would.
      const double towards = std::min(burstPower, kBackNearLevel * levelPower_);
      levelPower_ += (towards > levelPower_ ? riseStep_ : levelStep_) * (towards - levelPower_);
    }
    return;
  }
  // Cut as it comes, the quiet after it too, until the burst ends.  It ends
  // only once the band is back near its level, so that a signal's own ups
  // and downs, risen far above what came before it, are not taken for the
  // end of a burst.
  cut_[newest_ % held_.size()] = 1;
  burstEnergy_ += power;
  const bool quiet = burstPower < kBackNearLevel * levelPower_;
  quietAfter_ = quiet ? quietAfter_ + 1 : 0;
  if (newest_ - quietAfter_ - burstStart_ > longest_) endBurst(false);
  else if (quietAfter_ > guard_) endBurst(true);
}

void NoiseBlanker::endBurst(bool crash) {
  inBurst_ = false;
  if (crash) {
    ++bursts_;
    return;
  }
  // Loud for longer than a crash: a signal.  What of it is still held goes
  // out as it came (only its first part, gone already, was cut), and the
  // band's level rises to where the same again is no burst; a crash taken
  // for a signal by mistake then still leaves the next crash standing above
  // it.
  markHeld(burstStart_ > guard_ ? burstStart_ - guard_ : 0, false);
  levelPower_ = std::max(levelPower_, burstEnergy_ / static_cast<double>(newest_ + 1 - burstStart_) / (threshold_ / 2));
}

}  // namespace tavrin
