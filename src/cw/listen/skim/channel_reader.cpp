#include "cw/listen/skim/channel_reader.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <liquid/liquid.h>

#include "cw/listen/decode/soft_decoder.h"
#include "cw/listen/front/baseband_channel.h"
#include "cw/listen/front/mark_evidence.h"

namespace tavrin {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNarrowHz = 50;     // the channel's own low-pass, either side of the carrier (-6 dB)
constexpr unsigned kNarrowTaps = 61;
constexpr size_t kEvidenceKept = 8192;
constexpr double kFollowShare = 0.5;  // of the pitch error a mark tells, taken
constexpr double kMostFollowHz = 20;  // ... as far as the narrow pass allows

// The channel's evidence, held for the reader as it asks for it: pieces
// are numbered from the first ever, and the oldest are let go.
class HeldEvidence : public MarkEvidenceSource {
 public:
  void add(const TimedEvidence& piece) {
    pieces_.push_back(piece);
    if (pieces_.size() < 2 * kEvidenceKept) return;
    const size_t drop = pieces_.size() - kEvidenceKept;
    pieces_.erase(pieces_.begin(), pieces_.begin() + static_cast<long>(drop));
    dropped_ += drop;
  }
  void evidenceUntil(int64_t untilMicros, uint64_t& next, std::vector<TimedEvidence>& out) override {
    next = std::max(next, dropped_);
    while (next - dropped_ < pieces_.size() && pieces_[next - dropped_].micros <= untilMicros)
      out.push_back(pieces_[next++ - dropped_]);
  }
  int64_t evidenceStepMicros() const override { return 5000; }

 private:
  std::vector<TimedEvidence> pieces_;
  uint64_t dropped_ = 0;
};

}  // namespace

struct ChannelReader::State {
  State(const ChannelReaderSettings& settings, Sink sink);
  ~State();
  void frame(Complex x);
  void decideUntilNow();
  void retune();
  int64_t microsOf(int64_t frame) const { return static_cast<int64_t>(static_cast<double>(frame) / frameRate * 1e6); }

  double frameRate;
  double offsetHz;        // where the carrier is thought to be, from the bank channel's centre
  double followedHz = 0;  // what the marks have told of it since
  Sink sink;
  nco_crcf recentre = nullptr;
  firfilt_crcf narrow = nullptr;
  BasebandChannel channel;
  HeldEvidence evidence;
  SoftDecoder decoder;
  int64_t frames = 0;
  std::vector<LevelChange> changes;
  std::vector<MarkEvidence> pieces;
};

ChannelReader::State::State(const ChannelReaderSettings& settings, Sink sinkIn)
    : frameRate(settings.frameRate), offsetHz(settings.offsetHz), sink(std::move(sinkIn)),
      channel(settings.frameRate, settings.startWpm),
      decoder(&evidence, settings.startWpm, 0, 1, [this](char c) { sink(c, frames); }) {
  recentre = nco_crcf_create(LIQUID_NCO);
  std::vector<float> taps(kNarrowTaps);
  liquid_firdes_kaiser(kNarrowTaps, static_cast<float>(kNarrowHz / frameRate), 60.0f, 0.0f, taps.data());
  double sum = 0;
  for (float t : taps) sum += t;
  for (float& t : taps) t = static_cast<float>(t / sum);
  narrow = firfilt_crcf_create(taps.data(), kNarrowTaps);
  retune();
  decoder.lineChanged({0, 0});
}

ChannelReader::State::~State() {
  nco_crcf_destroy(recentre);
  firfilt_crcf_destroy(narrow);
}

void ChannelReader::State::retune() {
  // Mixing down by the offset brings the carrier to zero.
  nco_crcf_set_frequency(recentre, static_cast<float>(2 * kPi * (offsetHz + followedHz) / frameRate));
}

void ChannelReader::State::frame(Complex x) {
  Complex y;
  nco_crcf_mix_down(recentre, x, &y);
  nco_crcf_step(recentre);
  firfilt_crcf_push(narrow, y);
  firfilt_crcf_execute(narrow, &y);
  if (const std::optional<double> off = channel.push(y, frames, changes)) {
    // A mark told how far the tone stands off: the mixer follows it.
    followedHz = std::clamp(followedHz + kFollowShare * *off, -kMostFollowHz, kMostFollowHz);
    retune();
  }
  ++frames;
}

void ChannelReader::State::decideUntilNow() {
  pieces.clear();
  channel.takeEvidence(pieces);
  for (const MarkEvidence& piece : pieces) evidence.add({microsOf(piece.sample), piece.logRatio});
  for (const LevelChange& change : changes) decoder.lineChanged({std::max<int64_t>(1, microsOf(change.sample)), change.level});
  changes.clear();
  decoder.advanceTo(microsOf(frames));
}

ChannelReader::ChannelReader(const ChannelReaderSettings& settings, Sink sink)
    : state_(std::make_unique<State>(settings, std::move(sink))) {}

ChannelReader::~ChannelReader() = default;

void ChannelReader::feed(const Complex* frames, size_t count) {
  for (size_t i = 0; i < count; ++i) state_->frame(frames[i]);
  state_->decideUntilNow();
}

void ChannelReader::finish() {
  // A second of silence lets the last letter and word end: the carrier is gone.
  state_->channel.setListening(true, false);
  std::vector<Complex> quiet(static_cast<size_t>(state_->frameRate), Complex(0, 0));
  feed(quiet.data(), quiet.size());
}

int64_t ChannelReader::framesFed() const { return state_->frames; }

void ChannelReader::setOffset(double offsetHz) {
  state_->offsetHz = offsetHz;
  state_->retune();
}

void ChannelReader::setNoiseDensity(double powerPerHz) {
  // The finder's power per hertz of the input; the channel takes the
  // one-sided density, twice that.
  state_->channel.setNoiseDensity(2 * powerPerHz);
  state_->channel.setNoiseDensityBeside(2 * powerPerHz);
}

void ChannelReader::setPresent(bool present) { state_->channel.setListening(true, present); }

float ChannelReader::wpm() const {
  const float read = state_->decoder.senderWpm();
  return read > 0 ? read : state_->channel.figures().wpm;
}

}  // namespace tavrin
