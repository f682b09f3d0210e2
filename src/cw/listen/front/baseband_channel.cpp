#include "cw/listen/front/baseband_channel.h"

#include <algorithm>
#include <cmath>

#include <liquid/liquid.h>

namespace tavrin {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMatchedDots = 0.8;  // the box filter's length, in dots
constexpr double kLongestFilterSeconds = 0.045;
constexpr size_t kHistoryKept = 256;
// Less than this share of the filter's length heard, the envelope is taken
// to stand where it stood before the cut.
constexpr double kLeastHeard = 0.3;
// The matched filter moved this far (longer or shorter): the evidence kept
// is read again through it.
constexpr double kRevisingMove = 1.4;
constexpr double kEvidenceSeconds = 0.005;  // one piece of the soft evidence covers this much

// The envelope's mean over noise alone at the matched filter's output: white
// noise of one-sided density N0 leaves the box filter (noise bandwidth
// rate / length) with power N0 x bandwidth / 2, whose envelope averages
// sqrt(pi x power / 4).
double noiseEnvelope(double density, double rate, int filterLength) {
  double power = density * (rate / filterLength) / 2.0;
  return std::sqrt(kPi * power / 4.0);
}

}  // namespace

BasebandChannel::BasebandChannel(double sampleRate, float startWpm)
    : rate_(sampleRate),
      history_(kHistoryKept, Complex(0, 0)),
      pastEnvelope_(kHistoryKept, 0.0f),
      cut_(kHistoryKept, 0),
      levels_(sampleRate),
      evidence_(sampleRate),
      speed_(sampleRate, startWpm),
      line_(sampleRate) {
  setFilterLength();
}

BasebandChannel::~BasebandChannel() { firfilt_crcf_destroy(matched_); }

// The filter as long as most of a dot, at most kLongestFilterSeconds so that
// the line never lags far behind a slow sender.  Started from the samples
// already seen, so a change of length makes no glitch.
void BasebandChannel::setFilterLength() {
  int wanted = static_cast<int>(std::lround(kMatchedDots * speed_.dotSamples()));
  wanted = std::clamp(wanted, 3, static_cast<int>(std::lround(kLongestFilterSeconds * rate_)));
  if (matched_ && std::abs(wanted - filterLength_) * 8 < filterLength_) return;  // within an eighth
  if (matched_) firfilt_crcf_destroy(matched_);
  const int oldLength = filterLength_;
  filterLength_ = wanted;
  matched_ = firfilt_crcf_create_rect(static_cast<unsigned>(filterLength_));
  firfilt_crcf_set_scale(matched_, 1.0f / filterLength_);
  for (int i = filterLength_; i > 0; --i) {
    size_t at = (historyPos_ + history_.size() - static_cast<size_t>(i)) % history_.size();
    firfilt_crcf_push(matched_, history_[at]);
  }
  if (issuedLength_ == 0) issuedLength_ = filterLength_;
  if (std::max(issuedLength_, wanted) >= kRevisingMove * std::min(issuedLength_, wanted)) readAgainAt(oldLength);
}

void BasebandChannel::reviseEvidence(double seconds) {
  const int step = std::max(1, static_cast<int>(std::lround(kEvidenceSeconds * rate_)));
  revision_ = std::make_unique<EvidenceRevision>(static_cast<size_t>(seconds * rate_), step);
}

void BasebandChannel::takeRevisedEvidence(std::vector<MarkEvidence>& out) {
  out.insert(out.end(), revised_.begin(), revised_.end());
  revised_.clear();
}

// The filter has just moved from `oldLength`, far from the length the
// evidence kept was issued at (in steps, maybe): the kept baseband is read
// through it at the levels it shows (white noise through a box has power
// in inverse proportion to its length; a mark's amplitude is the same
// through either).
void BasebandChannel::readAgainAt(int oldLength) {
  if (!revision_ || !levels_.known()) return;
  const double noisePower = levels_.noisePower() * oldLength / filterLength_;
  const double amplitude = std::sqrt(std::max(levels_.markPower() - levels_.noisePower(), levels_.noisePower()));
  revised_.clear();
  revision_->readAgain(filterLength_, amplitude, noisePower, revised_);
  issuedLength_ = filterLength_;
}

void BasebandChannel::restart() {
  firfilt_crcf_reset(matched_);
  std::fill(history_.begin(), history_.end(), Complex(0, 0));
  std::fill(cut_.begin(), cut_.end(), 0);
  cutsKept_ = 0;
  levels_.setKnown(false);
  phaseDrift_ = Complex(0, 0);
  evidence_.restart();
  issuedLength_ = filterLength_;
  if (revision_) revision_->clear();
  revised_.clear();
}

void BasebandChannel::setNoiseDensity(double density) {
  levels_.setSpectrumFloor(noiseEnvelope(density, rate_, filterLength_));
}

void BasebandChannel::setNoiseDensityBeside(double density) {
  levels_.setBesideFloor(noiseEnvelope(density, rate_, filterLength_));
}

void BasebandChannel::prime(const std::vector<Complex>& samples) {
  double peak = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    Complex z;
    firfilt_crcf_push(matched_, samples[i]);
    firfilt_crcf_execute(matched_, &z);
    if (2 * i >= samples.size()) peak = std::max(peak, static_cast<double>(std::abs(z)));
  }
  levels_.prime(peak);
}

std::optional<double> BasebandChannel::push(Complex sample, int64_t stamp, std::vector<LevelChange>& changes, bool cut) {
  ++count_;
  history_[historyPos_] = sample;
  historyPos_ = (historyPos_ + 1) % history_.size();
  Complex z;
  firfilt_crcf_push(matched_, sample);
  firfilt_crcf_execute(matched_, &z);
  const double envelope = heardEnvelope(cut, std::abs(z));
  levels_.notePeak(envelope);
  if (!levels_.known() && (!found_ || !levels_.startFromFloor())) {
    if (revision_) revision_->keep(sample, stamp, false, cut);
    return std::nullopt;
  }

  const double amplitude = std::sqrt(std::max(levels_.markPower() - levels_.noisePower(), 0.0));
  line_.compare(envelope, amplitude, levels_.noisePower(), levels_.noise(), listening());
  evidence_.note(envelope, levels_, levels_.known() && listening(), speed_.dotSamples(), filterLength_, stamp, heard_);
  if (revision_) revision_->keep(sample, stamp, levels_.known() && listening(), cut);
  speed_.lookShort(shortEnvelope(), amplitude, levels_.noisePower(), filterLength_, listening(), count_);
  if (line_.level() == 1) levels_.watchMark(envelope);
  const std::optional<double> offHz =
      followLine(line_.settle(speed_.dotSamples(), filterLength_, count_, stamp), changes);
  learnLevels(z, envelope);
  levels_.hold(envelope);
  previous_ = z;
  return offHz;
}

// The envelope over what was heard of the filter's length: the box's sum
// over the samples not cut out, as a mean of them.  (The cut samples are
// nothing, so they add nothing to the sum.)
double BasebandChannel::heardEnvelope(bool cut, double envelope) {
  const size_t newest = (historyPos_ + history_.size() - 1) % history_.size();
  cutsKept_ += static_cast<size_t>(cut) - cut_[newest];
  cut_[newest] = cut;
  heard_ = 1;
  if (cutsKept_ > 0) {
    int cuts = 0;
    for (int i = 0; i < filterLength_; ++i) cuts += cut_[(newest + history_.size() - static_cast<size_t>(i)) % history_.size()];
    heard_ = 1.0 - static_cast<double>(cuts) / filterLength_;
  }
  if (heard_ == 1) return lastHeardEnvelope_ = envelope;
  return heard_ < kLeastHeard ? lastHeardEnvelope_ : envelope / heard_;
}

// The envelope through a box half as long as the matched filter.
double BasebandChannel::shortEnvelope() const {
  const int length = MatchedSpeed::shortLength(filterLength_);
  Complex sum(0, 0);
  for (int i = 1; i <= length; ++i)
    sum += history_[(historyPos_ + history_.size() - static_cast<size_t>(i)) % history_.size()];
  return std::abs(sum) / length;
}

// A change of the line teaches the speed and the levels; a mark's end tells
// the pitch error by the phase's turn inside it.
std::optional<double> BasebandChannel::followLine(const LineStep& step, std::vector<LevelChange>& changes) {
  if (!step.changed) return std::nullopt;
  std::optional<double> offHz;
  if (step.level == 0) {
    if (speed_.markEnded(step.runLength, filterLength_, levels_.noisePower(), levels_.markPower())) setFilterLength();
    levels_.markEnded();
    // The phase turned inside the mark by the pitch error: take half of it.
    if (std::abs(phaseDrift_) > 0) {
      double errorHz = std::arg(phaseDrift_) * rate_ / (2 * kPi);
      offHz = 0.5 * errorHz;
    }
  }
  phaseDrift_ = Complex(0, 0);
  levels_.clearMarkPeak();
  if (step.level == 1) speed_.markStarted(step.since);
  changes.push_back({step.level, step.stamp});
  return offHz;
}

// The levels learn from the settled middle of marks and spaces, and the
// phase's turn is summed over the settled middle of marks.
void BasebandChannel::learnLevels(Complex z, double envelope) {
  const size_t size = history_.size();
  const size_t delayed = (historyPos_ + size - 1 - static_cast<size_t>(filterLength_)) % size;
  pastEnvelope_[(historyPos_ + size - 1) % size] = static_cast<float>(envelope);
  if (!levels_.settled(line_.comparator(), filterLength_) || heard_ < 1) return;
  if (levels_.runLevel() == 1) {
    // Each sample's turn, as a unit vector: a jump of phase counts once, not by its size.
    Complex turn = z * std::conj(previous_);
    if (std::abs(turn) > 0) phaseDrift_ += turn / std::abs(turn);
  }
  levels_.learn(pastEnvelope_[delayed], speed_.dotSamples());
}

double BasebandChannel::latencySamples() const {
  return filterLength_ / 2.0 + line_.holdSamples(speed_.dotSamples(), filterLength_) +
         HardLine::hysteresisDelay(filterLength_);
}

ToneFigures BasebandChannel::figures() const {
  ToneFigures f;
  f.wpm = speed_.wpm();
  if (levels_.known() && levels_.noisePower() > 0) {
    double ratio = std::max(1e-3, (levels_.markPower() - levels_.noisePower()) / levels_.noisePower());
    double bandwidth = rate_ / filterLength_;
    f.snrDb = static_cast<float>(10 * std::log10(ratio * bandwidth / 2500.0));
    f.levelDb = static_cast<float>(20 * std::log10(std::max(1e-9, levels_.recentPeak()) / std::max(1e-12, levels_.noise())));
  }
  return f;
}

}  // namespace tavrin
