#pragma once
// The receive line made from audio: the samples of a source run through the
// tone detector in the receive loop, whenever the line is asked about, and
// each change of the detector's level is timed by the sample that caused
// it.  A recording is worked through a little ahead of the clock, so the
// line knows its next change before it happens and the receiver can sleep
// until then; a live input is worked through as its samples arrive, and a
// change that comes in a late burst is timed just after what the receiver
// was last told is complete.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "cw/listen/front/mark_evidence.h"
#include "cw/listen/front/tone_detector.h"
#include "platform/audio_in/audio_receive.h"
#include "platform/audio_in/sample_ring.h"
#include "platform/time/clock.h"

namespace tavrin {

struct StationConfig;

class ToneLine : public ReceiveLineSource, public MarkEvidenceSource {
 public:
  // How far ahead of the clock a recording is worked through.
  static constexpr int64_t kLookAheadMicros = 250000;

  // The detector starts at the first use, from the sidetone pitch and the
  // speed then configured; `config` must outlive the line's use.
  ToneLine(Clock& clock, std::unique_ptr<AudioSource> source, const StationConfig& config);
  ~ToneLine() override;

  int level() override;
  std::unique_ptr<LineChanges> open(int otherBits) override;
  ReceiveFigures figures() const override;
  // The source's buffering and the detector's lag at the speed it follows.
  int64_t latencyMicros() const override;
  // The detector's soft evidence, timed like the line's changes.
  void evidenceUntil(int64_t untilMicros, uint64_t& next, std::vector<TimedEvidence>& out) override;
  int64_t evidenceStepMicros() const override;
  Revision revision() const override { return revision_; }
  float matchedWpm() const override;
  const ToneDetector* detector() const { return detector_.get(); }
  double sourceSampleRate() const { return source_->sampleRate(); }
  // Every sample worked through is copied into `ring` as well (the
  // skimmer's: a copy that never waits); null stops it.  The ring must
  // outlive the copying.
  void teeSamplesTo(SampleRing* ring) { tee_.store(ring, std::memory_order_release); }
  // The reception looks for the tone at this pitch from the next samples on
  // (from any thread: the work itself is done where the line is worked through).
  void lookAt(float pitchHz) { wantedPitch_.store(pitchHz, std::memory_order_release); }
  // Whether the detector cuts static crashes out first (before the first use).
  void setNoiseBlanker(bool on) { noiseBlanker_ = on; }

  // For the open line.
  std::optional<LineChange> changeAfter(int64_t afterMicros, int64_t& knownUntilMicros, int otherBits);
  int64_t nextScheduledChange(int64_t afterMicros);

 private:
  struct TimedLevel {
    int64_t micros;
    int level;
  };
  // Runs the detector over the samples due by untilMicros.
  void workThrough(int64_t untilMicros);
  void takeEvidence(int64_t lastMicros, int64_t lastSample, double microsPerSample);
  void applyRevision();
  int levelAt(int64_t micros) const;
  // How far behind the clock the detector's changes may yet come (a tone
  // waited on, to be read again from the audio kept).
  int64_t heldMicros() const;

  Clock& clock_;
  std::unique_ptr<AudioSource> source_;
  std::atomic<SampleRing*> tee_{nullptr};
  std::atomic<float> wantedPitch_{0};  // 0: no new pitch asked for
  const StationConfig& config_;
  bool noiseBlanker_ = false;
  std::unique_ptr<ToneDetector> detector_;
  std::vector<float> samples_;
  std::vector<LevelChange> changes_;
  std::vector<TimedLevel> timeline_;  // the detector's changes with their times, oldest first
  std::vector<MarkEvidence> pieces_;
  std::deque<TimedEvidence> evidence_;  // the latest pieces, oldest first
  std::deque<int64_t> evidenceSamples_;  // the sample each of them ends at
  Revision revision_;
  uint64_t evidenceBase_ = 0;           // the number of the oldest kept
  int levelBefore_ = 0;               // the level before the first change kept
  int64_t toldUntil_ = LineChanges::kBeforeAnyChange;    // the latest moment a reception was told is complete
};

}  // namespace tavrin
