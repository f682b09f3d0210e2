#include "cw/listen/skim/channel_bank.h"

#include <algorithm>
#include <cmath>

#include <liquid/liquid.h>

namespace tavrin {

namespace {

constexpr unsigned kSemiLength = 4;      // the prototype's length, in channel spacings' periods, each side
constexpr float kStopbandDb = 60;

firpfbchr_crcf bankOf(void* bank) { return static_cast<firpfbchr_crcf>(bank); }

}  // namespace

ChannelBank::ChannelBank(const ChannelBankSettings& settings) {
  channels_ = std::max(4, static_cast<int>(std::lround(settings.sampleRate / settings.spacingHz)));
  decimation_ = std::max(1, static_cast<int>(std::lround(settings.sampleRate / settings.outputRateHz)));
  semiLength_ = static_cast<int>(kSemiLength);
  spacingHz_ = settings.sampleRate / channels_;
  outputRate_ = settings.sampleRate / decimation_;
  // The prototype low-pass, wider than the spacing so that a signal between
  // two centres passes whole through the nearer one; the output rate leaves
  // room for it.  Scaled so that a tone at a channel's centre keeps its
  // amplitude (the bank divides by the number of channels).
  const unsigned length = 2 * static_cast<unsigned>(channels_) * kSemiLength;
  std::vector<float> prototype(length);
  const float cutoff = static_cast<float>(std::min(settings.passHz, 0.45 * outputRate_) / settings.sampleRate);
  liquid_firdes_kaiser(length, cutoff, kStopbandDb, 0.0f, prototype.data());
  double sum = 0;
  for (float h : prototype) sum += h;
  for (float& h : prototype) h = static_cast<float>(h * channels_ / sum);
  bank_ = firpfbchr_crcf_create(static_cast<unsigned>(channels_), static_cast<unsigned>(decimation_), kSemiLength,
                                prototype.data());
  staged_.assign(static_cast<size_t>(decimation_), Complex(0, 0));
  frame_.assign(static_cast<size_t>(channels_), Complex(0, 0));
}

ChannelBank::~ChannelBank() { firpfbchr_crcf_destroy(bankOf(bank_)); }

void ChannelBank::runFrame() {
  firpfbchr_crcf_push(bankOf(bank_), staged_.data());
  firpfbchr_crcf_execute(bankOf(bank_), frame_.data());
}

int ChannelBank::channelNear(double hz) const {
  int k = static_cast<int>(std::lround(hz / spacingHz_));
  return ((k % channels_) + channels_) % channels_;
}

double ChannelBank::centreHz(int channel) const {
  return (channel <= channels_ / 2 ? channel : channel - channels_) * spacingHz_;
}

int64_t ChannelBank::delaySamples() const { return static_cast<int64_t>(channels_) * semiLength_; }

}  // namespace tavrin
