#pragma once
// The skimmer: every CW signal in the passband read at once, and the calls
// heard made into spots.  The samples (as TAVRIN_RX's sources deliver them,
// interleaved when there are several channels) are split by one channel
// bank; the carrier finder marks every keyed carrier; each carrier gets a
// channel of its own, re-centred on its pitch and read by its own reader,
// whose copy the call reader weighs; a channel whose carrier has been gone
// for a while is closed.  No device, screen or clock inside: times are
// sample counts, and the UTC time of a spot comes from the caller's clock.
//
//   Skimmer skimmer(settings, [](const Spot& spot) { ... });
//   skimmer.process(samples, frames);   // as often as samples come
//   skimmer.finish();                   // at the end of a file

#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/spot.h"

namespace tavrin {

// Where the receiver is tuned, when it is known: the dial in kHz and the
// sign of an audio offset on it (+1 on the upper sideband and CW, -1 on
// the lower and CW reversed).  For I/Q the dial is the centre and the sign +1.
struct DialReading {
  bool known = false;
  double kHz = 0;
  int offsetSign = 1;
};

struct SkimmerSettings {
  double sampleRate = 48000;
  int channels = 1;         // interleaved channels of the samples fed (the first is read)
  bool iq = false;          // two channels are I and Q: the centre plus and minus half the rate
  // The part of the audio searched for signals, in Hz; negative below the
  // centre for I/Q.  Empty (both 0): 200 Hz up to half the rate less 200 Hz
  // (for I/Q, minus to plus half the rate less 200 Hz).
  double lowestHz = 0, highestHz = 0;
  float startWpm = 25;          // the readers' first guess of a sender's speed
  int mostChannels = 250;       // channels open at once, at most
  double closeSeconds = 15;     // a channel whose carrier has been gone this long is closed
  double overEndSeconds = 2;    // a channel silent this long has ended its over
  double respotSeconds = 600;   // the same call near the same frequency is spotted again after this long
  double sameFrequencyHz = 150; // ... "near"
  std::function<DialReading()> dial;                      // empty: no dial (a spot's frequency is its pitch)
  std::function<int64_t(int64_t sample)> utcSeconds;      // the UTC time of a sample; empty: 0
  std::function<bool(std::string_view call)> knownCall;  // in the log or the list of active calls
};

// One over of one channel's copy.
struct ChannelText {
  float pitchHz = 0;            // the audio offset it was heard at
  bool dialKnown = false;
  double frequencyKhz = 0;      // dial plus offset, when the dial is known
  std::string text;
  int64_t endSample = 0;
  int64_t utcSeconds = 0;
};

// An open channel, as it stands.
struct ChannelView {
  float pitchHz = 0;
  float snrDb = 0;
  float wpm = 0;
  std::string over;  // the copy of the over going on
};

struct SkimmerFigures {
  int openChannels = 0;
  int64_t channelsOpened = 0;
  int64_t spots = 0;
  int64_t samplesFed = 0;   // frames of input
  int64_t lastSpotSample = 0;  // the input sample at which the newest spot was decided
};

class Skimmer {
 public:
  Skimmer(const SkimmerSettings& settings, std::function<void(const Spot&)> onSpot,
          std::function<void(const ChannelText&)> onText = {});
  ~Skimmer();
  Skimmer(const Skimmer&) = delete;
  Skimmer& operator=(const Skimmer&) = delete;

  // `frames` frames of `settings.channels` interleaved samples each.
  void process(const float* samples, size_t frames);
  // The end of the input: every channel's last words are weighed and its
  // over told.
  void finish();

  std::vector<ChannelView> channels() const;
  SkimmerFigures figures() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tavrin
