#include "cw/listen/skim/skim_channel.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

constexpr double kFollowShare = 0.3;       // of the way to where the finder puts the carrier now
constexpr double kMostOffCentreHz = 35;    // from the bank channel's centre
constexpr double kRetuneHz = 8;            // the reader is moved when the finder has its carrier this far off
constexpr double kSettleUnits = 20;        // a word gap, the longest letter and the reader's wait for its end

ChannelReaderSettings readerSettings(double frameRate, double offsetHz, float startWpm) {
  ChannelReaderSettings settings;
  settings.frameRate = frameRate;
  settings.offsetHz = offsetHz;
  settings.startWpm = startWpm;
  return settings;
}

}  // namespace

SkimChannel::SkimChannel(int bankChannel, double pitchHz, double centreHz, double frameRate, int64_t firstFrame,
                         float startWpm, std::function<bool(std::string_view)> known)
    : bankChannel_(bankChannel), pitchHz_(pitchHz), tunedHz_(pitchHz), centreHz_(centreHz), frameRate_(frameRate), firstFrame_(firstFrame),
      reader_(readerSettings(frameRate, pitchHz - centreHz, startWpm),
              [this](char c, int64_t frame) { heard(c, firstFrame_ + frame); }),
      calls_(std::move(known)) {}

void SkimChannel::follow(double hz) {
  // The first look at a carrier may catch a keying sideband or a click;
  // later ones settle on the tone.  Never farther than the bank channel's
  // pass lets it go.  The reader follows the finer error its marks tell by
  // itself: it is moved only when the finder has the carrier well away.
  pitchHz_ = std::clamp(pitchHz_ + kFollowShare * (hz - pitchHz_), centreHz_ - kMostOffCentreHz,
                        centreHz_ + kMostOffCentreHz);
  if (std::abs(pitchHz_ - tunedHz_) < kRetuneHz) return;
  tunedHz_ = pitchHz_;
  reader_.setOffset(pitchHz_ - centreHz_);
}

void SkimChannel::heard(char character, int64_t frame) {
  if (character != ' ' && frame - lastSeenFrame_ > gateFrames) {
    // The word is cut where the noise began.
    if (!dropped_) heard(' ', frame);
    dropped_ = true;
    return;
  }
  if (character != ' ' && dropped_) {
    dropped_ = false;
    heard(' ', frame);
  }
  if (character == ' ' && (over_.empty() || over_.back() == ' ')) {
    if (collecting_) calls_.add(character, frame, *collecting_);
    return;
  }
  over_.push_back(character);
  if (character != ' ') lastLetterFrame_ = frame;
  if (collecting_) calls_.add(character, frame, *collecting_);
}

void SkimChannel::feed(const Complex* samples, size_t count, std::vector<CallHeard>& calls) {
  collecting_ = &calls;
  reader_.feed(samples, count);
  collecting_ = nullptr;
  // A call at the end of an over waits for no next word longer than this.
  const double wpm = reader_.wpm() > 0 ? reader_.wpm() : 20;
  const int64_t settleFrames = static_cast<int64_t>(kSettleUnits * 1.2 / wpm * frameRate_);
  if (calls_.waiting() && frames() - lastLetterFrame_ > settleFrames) calls_.settle(frames(), calls);
}

bool SkimChannel::overEnded(int64_t quietFrames, std::string& text, std::vector<CallHeard>& calls) {
  if (over_.empty() || frames() - lastLetterFrame_ < quietFrames) return false;
  while (!over_.empty() && over_.back() == ' ') over_.pop_back();
  text = over_;
  over_.clear();
  calls_.finish(frames(), calls);
  return !text.empty() && !onlyNoise(text);
}

// Noise read as Morse comes out as the shortest letters, one or two at a
// time (E, T, I, EE, TE): an "over" of nothing else is no over.
bool SkimChannel::onlyNoise(const std::string& text) {
  size_t run = 0;
  for (char c : text) {
    if (c == ' ') {
      run = 0;
      continue;
    }
    if (++run > 2 || std::string_view("ETIAMN").find(c) == std::string_view::npos) return false;
  }
  return true;
}

void SkimChannel::finish(std::vector<CallHeard>& calls) {
  collecting_ = &calls;
  reader_.finish();
  collecting_ = nullptr;
  calls_.finish(frames(), calls);
}

}  // namespace tavrin
