#include "cw/listen/skim/channel_reader.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <liquid/liquid.h>

#include "cw/listen/front/mark_evidence.h"
#include "cw/listen/decode/soft_decoder.h"
#include "cw/listen/front/tone_detector.h"

namespace tavrin {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNarrowHz = 50;          // the channel's own low-pass, either side of the carrier (-6 dB)
constexpr unsigned kNarrowTaps = 61;
constexpr unsigned kUpsampling = 4;       // the detector hears the channel at four times its rate
constexpr double kListenPitchHz = 800;    // ... with the carrier at this pitch
constexpr size_t kEvidenceKept = 8192;

// The detector's evidence, held for the reader as it asks for it: pieces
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
  int64_t microsOf(int64_t detectorSample) const {
    return static_cast<int64_t>(static_cast<double>(detectorSample) / detectorRate * 1e6);
  }

  double frameRate, detectorRate;
  Sink sink;
  nco_crcf recentre = nullptr;
  firfilt_crcf narrow = nullptr;
  firfilt_crcf narrowFill = nullptr;   // the same filter over the fill's noise
  std::vector<Complex> fillDelay;      // the fill's noise as long ago as the filter's delay, a ring
  size_t fillPos = 0;
  double fillDeviation = 0;            // of each of its parts
  uint64_t fillSeed = 0x9E3779B97F4A7C15ull;
  double gaussian();
  firinterp_crcf up = nullptr;
  nco_crcf toPitch = nullptr;
  ToneDetector detector;
  HeldEvidence evidence;
  SoftDecoder decoder;
  int64_t frames = 0;
  std::vector<float> audio;
  std::vector<LevelChange> changes;
  std::vector<MarkEvidence> pieces;
};

ChannelReader::State::State(const ChannelReaderSettings& settings, Sink sinkIn)
    : frameRate(settings.frameRate), detectorRate(settings.frameRate * kUpsampling), sink(std::move(sinkIn)),
      detector([&] {
        ToneDetectorSettings d;
        d.sampleRate = settings.frameRate * kUpsampling;
        d.startPitchHz = static_cast<float>(kListenPitchHz);
        d.startWpm = settings.startWpm;
        return d;
      }()),
      decoder(&evidence, settings.startWpm, 0, 1, [this](char c) { sink(c, frames); }) {
  recentre = nco_crcf_create(LIQUID_NCO);
  nco_crcf_set_frequency(recentre, static_cast<float>(-2 * kPi * settings.offsetHz / frameRate));
  std::vector<float> taps(kNarrowTaps);
  liquid_firdes_kaiser(kNarrowTaps, static_cast<float>(kNarrowHz / frameRate), 60.0f, 0.0f, taps.data());
  double sum = 0;
  for (float t : taps) sum += t;
  for (float& t : taps) t = static_cast<float>(t / sum);
  narrow = firfilt_crcf_create(taps.data(), kNarrowTaps);
  narrowFill = firfilt_crcf_create(taps.data(), kNarrowTaps);
  fillDelay.assign((kNarrowTaps - 1) / 2, Complex(0, 0));
  up = firinterp_crcf_create_kaiser(kUpsampling, 3, 60.0f);
  toPitch = nco_crcf_create(LIQUID_NCO);
  nco_crcf_set_frequency(toPitch, static_cast<float>(2 * kPi * kListenPitchHz / detectorRate));
  audio.reserve(256);
  decoder.lineChanged({0, 0});
}

ChannelReader::State::~State() {
  nco_crcf_destroy(recentre);
  firfilt_crcf_destroy(narrow);
  firfilt_crcf_destroy(narrowFill);
  firinterp_crcf_destroy(up);
  nco_crcf_destroy(toPitch);
}

void ChannelReader::State::frame(Complex x) {
  Complex y;
  nco_crcf_mix_down(recentre, x, &y);
  nco_crcf_step(recentre);
  firfilt_crcf_push(narrow, y);
  firfilt_crcf_execute(narrow, &y);
  if (fillDeviation > 0) {
    // White noise less its part inside the narrow pass: noise beside the channel only.
    const Complex w(static_cast<float>(fillDeviation * gaussian()), static_cast<float>(fillDeviation * gaussian()));
    Complex inside;
    firfilt_crcf_push(narrowFill, w);
    firfilt_crcf_execute(narrowFill, &inside);
    y += fillDelay[fillPos] - inside;
    fillDelay[fillPos] = w;
    fillPos = (fillPos + 1) % fillDelay.size();
  }
  Complex raised[kUpsampling];
  firinterp_crcf_execute(up, y, raised);
  for (Complex r : raised) {
    Complex z;
    nco_crcf_mix_up(toPitch, r, &z);
    nco_crcf_step(toPitch);
    // The real part alone carries half the power: made up here.
    audio.push_back(static_cast<float>(std::sqrt(2.0)) * z.real());
  }
  ++frames;
}

double ChannelReader::State::gaussian() {
  auto next = [this] {
    fillSeed = fillSeed * 6364136223846793005ull + 1442695040888963407ull;
    return (static_cast<double>(fillSeed >> 11) + 0.5) / 9007199254740992.0;
  };
  const double u1 = next(), u2 = next();
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2 * kPi * u2);
}

void ChannelReader::State::decideUntilNow() {
  changes.clear();
  detector.process(audio.data(), audio.size(), changes);
  audio.clear();
  pieces.clear();
  detector.takeEvidence(pieces);
  for (const MarkEvidence& piece : pieces) evidence.add({microsOf(piece.sample), piece.logRatio});
  for (const LevelChange& change : changes) decoder.lineChanged({std::max<int64_t>(1, microsOf(change.sample)), change.level});
  decoder.advanceTo(microsOf(detector.samplesFed()));
}

ChannelReader::ChannelReader(const ChannelReaderSettings& settings, Sink sink)
    : state_(std::make_unique<State>(settings, std::move(sink))) {}

ChannelReader::~ChannelReader() = default;

void ChannelReader::feed(const Complex* frames, size_t count) {
  for (size_t i = 0; i < count; ++i) state_->frame(frames[i]);
  state_->decideUntilNow();
}

void ChannelReader::finish() {
  // A second of faint hiss lets the last letter and word end.
  std::vector<Complex> quiet(static_cast<size_t>(state_->frameRate));
  uint32_t noise = 12345;
  for (Complex& q : quiet) {
    noise = noise * 1664525u + 1013904223u;
    q = Complex(static_cast<float>(static_cast<int32_t>(noise)) * 1e-15f, 0);
  }
  feed(quiet.data(), quiet.size());
}

int64_t ChannelReader::framesFed() const { return state_->frames; }

void ChannelReader::setOffset(double offsetHz) {
  nco_crcf_set_frequency(state_->recentre, static_cast<float>(-2 * kPi * offsetHz / state_->frameRate));
}

void ChannelReader::setNoiseDensity(double powerPerHz) {
  // Spread over the channel's rate, half in each of its two parts.
  state_->fillDeviation = std::sqrt(std::max(0.0, powerPerHz) * state_->frameRate / 2);
}

float ChannelReader::wpm() const {
  const float read = state_->decoder.senderWpm();
  return read > 0 ? read : state_->detector.figures().wpm;
}

}  // namespace tavrin
