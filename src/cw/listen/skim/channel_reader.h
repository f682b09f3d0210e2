#pragma once
// One channel of the bank read as text: its complex baseband (about 1 kHz),
// re-centred on the carrier's own pitch and narrowed to it, goes through the
// baseband stage of the detector (matched filter, levels, hard line, soft
// evidence) and the soft reader, and each character and word blank comes out
// with the frame at which it was decided.  The mixer follows the pitch error
// each mark tells.  No device, screen or clock
// inside: times are frame counts of the bank.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace tavrin {

struct ChannelReaderSettings {
  double frameRate = 1000;  // of the bank's channels
  double offsetHz = 0;      // the carrier, from the channel's centre
  float startWpm = 25;      // the first guess of the sender's speed
};

class ChannelReader {
 public:
  using Complex = std::complex<float>;
  // A character (' ' at a word gap) and the frame at which it was decided.
  using Sink = std::function<void(char, int64_t)>;

  ChannelReader(const ChannelReaderSettings& settings, Sink sink);
  ~ChannelReader();
  ChannelReader(const ChannelReader&) = delete;
  ChannelReader& operator=(const ChannelReader&) = delete;

  void feed(const Complex* frames, size_t count);
  // The noise's power per hertz of the input around the carrier, as the
  // carrier finder measures it: the floor the levels start from and are held to.
  void setNoiseDensity(double powerPerHz);
  // Whether the carrier is on the air now: the line opens only while it is.
  void setPresent(bool present);
  // The carrier has been found a little off where it was thought to be:
  // the channel is re-centred on it from here on.
  void setOffset(double offsetHz);
  // The end of the signal: what is still undecided is decided.
  void finish();
  int64_t framesFed() const;
  // The sender's speed as read; 0 before the first letters.
  float wpm() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tavrin
