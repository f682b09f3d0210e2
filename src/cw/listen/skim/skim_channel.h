#pragma once
// One open channel of the skimmer: its place in the bank, its reader, the
// calls read from its copy, and the over going on.

#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cw/listen/skim/call_reader.h"
#include "cw/listen/skim/channel_reader.h"

namespace tavrin {

class SkimChannel {
 public:
  using Complex = std::complex<float>;

  // `centreHz` is the bank channel's own centre; `firstFrame` the bank's
  // frame the first one fed will be.  Frames are the bank's from here on.
  SkimChannel(int bankChannel, double pitchHz, double centreHz, double frameRate, int64_t firstFrame, float startWpm,
              std::function<bool(std::string_view)> known);
  // The finder placed the carrier at `hz` again: the pitch moves towards it.
  void follow(double hz);

  // Frames of the channel's baseband; appends the calls that became sure.
  void feed(const Complex* frames, size_t count, std::vector<CallHeard>& calls);
  // The over has ended when nothing was read for `quietFrames`: true, with
  // its text, once (unless it is only noise); the call reader weighs its
  // last words then.
  bool overEnded(int64_t quietFrames, std::string& text, std::vector<CallHeard>& calls);
  // Whether a copy is only what noise reads as: short letters, one or two at a time.
  static bool onlyNoise(const std::string& text);
  // Closing: the rest of the copy is decided and weighed.
  void finish(std::vector<CallHeard>& calls);

  int bankChannel() const { return bankChannel_; }
  double pitchHz() const { return pitchHz_; }
  float wpm() const { return reader_.wpm(); }
  const std::string& over() const { return over_; }
  // The bank's frame after the last one fed.
  int64_t frames() const { return firstFrame_ + reader_.framesFed(); }

  // The finder saw its carrier at this input sample, which the bank's
  // frame `frame` holds.
  void seen(int64_t sample, int64_t frame) { lastSeenSample = sample, lastSeenFrame_ = frame; }
  // The noise around the carrier, as the finder measures it.
  void noteNoise(double noisePerHz) { reader_.setNoiseDensity(noisePerHz); }
  // Whether the finder sees the carrier keying now.
  void setPresent(bool present) { reader_.setPresent(present); }
  int64_t lastSeenSample = 0;
  float snrDb = 0;
  // Letters decided this many frames after the carrier was last seen are
  // the reader's guesses in noise, and dropped.
  int64_t gateFrames = INT64_MAX / 2;

 private:
  void heard(char character, int64_t frame);

  int bankChannel_;
  double pitchHz_;
  double tunedHz_;  // where the reader was last told the carrier is
  double centreHz_;
  double frameRate_;
  int64_t firstFrame_;
  ChannelReader reader_;
  CallReader calls_;
  std::vector<CallHeard>* collecting_ = nullptr;
  std::string over_;
  int64_t lastLetterFrame_ = 0;
  int64_t lastSeenFrame_ = 0;
  bool dropped_ = false;  // letters were dropped since the last blank
};

}  // namespace tavrin
