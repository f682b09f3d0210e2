#pragma once
// The channel bank: the whole passband split at once into narrow channels
// by a polyphase filter bank (liquid-dsp's rational-rate channeliser), each
// channel a stream of complex baseband samples at about 1 kHz centred on its
// own grid frequency.  Rig or wideband audio is taken as complex samples
// with no imaginary part (channel k then sees +k spacing, its mirror the
// same signal at -k); I/Q is complex already, and its channels run from
// minus to plus half the rate.  No device, screen or clock inside: a frame
// is one output sample of every channel, counted from the first.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrin {

struct ChannelBankSettings {
  double sampleRate = 48000;
  double spacingHz = 50;         // between neighbouring channel centres, near enough
  double outputRateHz = 1000;    // of each channel, near enough
  double passHz = 60;            // each channel passes this far either side of its centre (-6 dB)
};

class ChannelBank {
 public:
  using Complex = std::complex<float>;

  explicit ChannelBank(const ChannelBankSettings& settings);
  ~ChannelBank();
  ChannelBank(const ChannelBank&) = delete;
  ChannelBank& operator=(const ChannelBank&) = delete;

  // Feeds input samples; each full step of `decimation()` of them makes one
  // frame, handed to `onFrame` as every channel's sample (index by channel).
  template <typename OnFrame>
  void process(const Complex* samples, size_t count, OnFrame&& onFrame) {
    for (size_t i = 0; i < count; ++i) {
      staged_[stagedCount_++] = samples[i];
      if (stagedCount_ < staged_.size()) continue;
      stagedCount_ = 0;
      runFrame();
      onFrame(frame_);
    }
  }

  int channels() const { return channels_; }
  int decimation() const { return decimation_; }
  double spacingHz() const { return spacingHz_; }
  double outputRate() const { return outputRate_; }
  // The channel whose centre lies nearest `hz` (negative for I/Q's lower
  // half), and that centre.
  int channelNear(double hz) const;
  double centreHz(int channel) const;
  // How many input samples a frame's content lags behind the input (the
  // prototype filter's delay).
  int64_t delaySamples() const;

 private:
  void runFrame();

  int channels_;
  int decimation_;
  int semiLength_;
  double spacingHz_;
  double outputRate_;
  void* bank_ = nullptr;  // firpfbchr_crcf
  std::vector<Complex> staged_;
  size_t stagedCount_ = 0;
  std::vector<Complex> frame_;
};

}  // namespace tavrin
