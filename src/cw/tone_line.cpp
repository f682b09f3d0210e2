/*
 * Reading level() moves the source's samples through the detector, while figures() only reports
 * the state those reads left.
 */
#include "cw/tone_line.h"

#include "core/station.h"

namespace tavrin {

ToneLine::ToneLine(std::unique_ptr<AudioSource> source, const StationConfig& config)
    : source_(std::move(source)), config_(config) {}

ToneLine::~ToneLine() = default;

int ToneLine::level() {
  // Pitch and speed are taken from the configuration just once, so later changes there do not
  // reach this detector.
  if (!detector_) {
    ToneDetectorSettings settings;
    settings.sampleRate = source_->sampleRate();
    settings.startPitchHz = config_.toneHz;
    settings.startWpm = config_.speedWpm;
    detector_ = std::make_unique<ToneDetector>(settings);
  }
  samples_.clear();
  source_->takeSamples(samples_);
  // With no new samples the detector's last level stands.
  if (!samples_.empty()) {
    changes_.clear();
    detector_->process(samples_.data(), samples_.size(), changes_);
  }
  return detector_->level();
}

ReceiveFigures ToneLine::figures() const {
  ReceiveFigures figures;
  figures.fromAudio = true;
  // Before the first level() call only fromAudio is set.
  if (!detector_) return figures;
  ToneFigures tone = detector_->figures();
  figures.toneFound = tone.locked;
  figures.pitchHz = tone.pitchHz;
  figures.snrDb = tone.snrDb;
  figures.levelDb = tone.levelDb;
  return figures;
}

}  // namespace tavrin
