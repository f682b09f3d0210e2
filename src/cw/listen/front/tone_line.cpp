#include "cw/listen/front/tone_line.h"

#include <algorithm>
#include <cmath>

#include "core/station.h"

namespace tavrin {

namespace {

// One reception's view of the line.
class OpenToneLine : public LineChanges {
 public:
  OpenToneLine(ToneLine& line, LineChange opening, int otherBits)
      : line_(line), opening_(opening), otherBits_(otherBits) {}
  std::optional<LineChange> changeAfter(int64_t afterMicros, int64_t& knownUntilMicros) override {
    std::optional<LineChange> change = line_.changeAfter(std::max(afterMicros, opening_.micros), knownUntilMicros,
                                                         otherBits_);
    // The opening is known however little audio has come since.
    knownUntilMicros = std::max(knownUntilMicros, opening_.micros);
    if (afterMicros < opening_.micros) return opening_;
    return change;
  }
  int64_t nextScheduledChange(int64_t afterMicros) override { return line_.nextScheduledChange(afterMicros); }

 private:
  ToneLine& line_;
  LineChange opening_;
  int otherBits_;
};

// The changes kept: enough for any reception to look back over.
constexpr size_t kTimelineKept = 4096;
// The evidence kept: some seconds of it.
constexpr size_t kEvidenceKept = 8192;

}  // namespace

ToneLine::ToneLine(Clock& clock, std::unique_ptr<AudioSource> source, const StationConfig& config)
    : clock_(clock), source_(std::move(source)), config_(config) {}

ToneLine::~ToneLine() = default;

void ToneLine::workThrough(int64_t untilMicros) {
  if (!detector_) {
    ToneDetectorSettings settings;
    settings.sampleRate = source_->sampleRate();
    settings.startPitchHz = config_.toneHz;
    if (float wanted = wantedPitch_.exchange(0, std::memory_order_acq_rel); wanted > 0) settings.startPitchHz = wanted;
    settings.startWpm = config_.speedWpm;
    settings.noiseBlanker = noiseBlanker_;
    detector_ = std::make_unique<ToneDetector>(settings);
  }
  if (float wanted = wantedPitch_.exchange(0, std::memory_order_acq_rel); wanted > 0)
    detector_->setOperatorPitch(wanted);
  samples_.clear();
  const int64_t lastMicros = source_->takeSamples(samples_, untilMicros);
  if (samples_.empty()) return;
  if (SampleRing* tee = tee_.load(std::memory_order_acquire)) tee->write(samples_.data(), samples_.size(), 1);
  changes_.clear();
  detector_->process(samples_.data(), samples_.size(), changes_);
  // The last sample fed is due at lastMicros; earlier ones a sample period each before.
  const int64_t lastSample = detector_->samplesFed();
  const double microsPerSample = 1e6 / detector_->sampleRate();
  for (const LevelChange& change : changes_) {
    int64_t micros = lastMicros - std::llround((lastSample - change.sample) * microsPerSample);
    // Never at or before a moment the receiver was told is complete: a live
    // input's samples arrive in bursts, so a change in a burst that came late
    // goes just after that moment (late by at most one burst).
    micros = std::max(micros, toldUntil_ + 1);
    if (!timeline_.empty()) micros = std::max(micros, timeline_.back().micros + 1);
    timeline_.push_back({micros, change.level});
  }
  takeEvidence(lastMicros, lastSample, microsPerSample);
  if (timeline_.size() > 2 * kTimelineKept) {
    levelBefore_ = timeline_[timeline_.size() - kTimelineKept - 1].level;
    timeline_.erase(timeline_.begin(), timeline_.end() - kTimelineKept);
  }
}

void ToneLine::takeEvidence(int64_t lastMicros, int64_t lastSample, double microsPerSample) {
  pieces_.clear();
  detector_->takeEvidence(pieces_);
  for (const MarkEvidence& piece : pieces_) {
    int64_t micros = lastMicros - std::llround((lastSample - piece.sample) * microsPerSample);
    if (!evidence_.empty()) micros = std::max(micros, evidence_.back().micros + 1);
    evidence_.push_back({micros, piece.logRatio});
    evidenceSamples_.push_back(piece.sample);
  }
  while (evidence_.size() > kEvidenceKept) {
    evidence_.pop_front();
    evidenceSamples_.pop_front();
    ++evidenceBase_;
  }
  applyRevision();
}

// Each kept piece within the span read again takes the value of the revised
// piece nearest it (the two may be stepped from different samples).
void ToneLine::applyRevision() {
  pieces_.clear();
  detector_->takeRevisedEvidence(pieces_);
  if (pieces_.empty() || evidenceSamples_.empty()) return;
  auto first = std::lower_bound(evidenceSamples_.begin(), evidenceSamples_.end(), pieces_.front().sample);
  if (first == evidenceSamples_.end()) return;
  size_t at = 0;
  for (auto it = first; it != evidenceSamples_.end() && *it <= pieces_.back().sample; ++it) {
    while (at + 1 < pieces_.size() && std::abs(pieces_[at + 1].sample - *it) <= std::abs(pieces_[at].sample - *it)) ++at;
    evidence_[static_cast<size_t>(it - evidenceSamples_.begin())].logRatio = pieces_[at].logRatio;
  }
  ++revision_.count;
  revision_.oldestPiece = evidenceBase_ + static_cast<uint64_t>(first - evidenceSamples_.begin());
}

float ToneLine::matchedWpm() const { return detector_ ? detector_->figures().wpm : 0; }

int ToneLine::levelAt(int64_t micros) const {
  auto after = std::upper_bound(timeline_.begin(), timeline_.end(), micros,
                                [](int64_t t, const TimedLevel& change) { return t < change.micros; });
  return after == timeline_.begin() ? levelBefore_ : std::prev(after)->level;
}

int ToneLine::level() {
  const int64_t now = clock_.monotonicMicros();
  workThrough(now);
  return levelAt(now);
}

std::unique_ptr<LineChanges> ToneLine::open(int otherBits) {
  const int64_t now = clock_.monotonicMicros();
  workThrough(now);
  return std::make_unique<OpenToneLine>(*this, LineChange{now, otherBits | levelAt(now)}, otherBits);
}

std::optional<LineChange> ToneLine::changeAfter(int64_t afterMicros, int64_t& knownUntilMicros, int otherBits) {
  const int64_t now = clock_.monotonicMicros();
  workThrough(now);
  // What the detector has worked through, and never past now.
  // Everything up to now: a recording has been worked through that far, and
  // what a live input has not yet delivered is placed after this moment.
  // (While a tone is waited on, what it will be read as from the audio kept
  // is not known yet.)
  knownUntilMicros = std::max(toldUntil_, now - heldMicros());
  toldUntil_ = knownUntilMicros;
  auto next = std::upper_bound(timeline_.begin(), timeline_.end(), afterMicros,
                               [](int64_t t, const TimedLevel& change) { return t < change.micros; });
  if (next == timeline_.end() || next->micros > knownUntilMicros) return std::nullopt;
  return LineChange{next->micros, otherBits | next->level};
}

int64_t ToneLine::nextScheduledChange(int64_t afterMicros) {
  if (!source_->playsAhead()) return LineChanges::kNoChangeKnown;
  workThrough(clock_.monotonicMicros() + kLookAheadMicros);
  auto next = std::upper_bound(timeline_.begin(), timeline_.end(), afterMicros,
                               [](int64_t t, const TimedLevel& change) { return t < change.micros; });
  return next == timeline_.end() ? LineChanges::kNoChangeKnown : next->micros;
}

int64_t ToneLine::latencyMicros() const {
  int64_t detector = detector_ ? std::llround(static_cast<double>(detector_->latencySamples()) * 1e6 /
                                               detector_->sampleRate())
                               : 0;
  return source_->latencyMicros() + detector;
}

void ToneLine::evidenceUntil(int64_t untilMicros, uint64_t& next, std::vector<TimedEvidence>& out) {
  workThrough(std::min(untilMicros, clock_.monotonicMicros()));
  next = std::max(next, evidenceBase_);
  while (next - evidenceBase_ < evidence_.size()) {
    const TimedEvidence& piece = evidence_[next - evidenceBase_];
    if (piece.micros > untilMicros) break;
    out.push_back(piece);
    ++next;
  }
}

int64_t ToneLine::evidenceStepMicros() const { return 5000; }

int64_t ToneLine::heldMicros() const {
  if (!detector_) return 0;
  return std::llround(static_cast<double>(detector_->heldSamples()) * 1e6 / detector_->sampleRate());
}

ReceiveFigures ToneLine::figures() const {
  ReceiveFigures figures;
  figures.fromAudio = true;
  if (!detector_) return figures;
  ToneFigures tone = detector_->figures();
  figures.toneFound = tone.locked;
  figures.pitchHz = tone.pitchHz;
  figures.snrDb = tone.snrDb;
  figures.levelDb = tone.levelDb;
  return figures;
}

}  // namespace tavrin
