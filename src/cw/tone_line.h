#pragma once
// The receive line made from audio: the samples a source has delivered run
// through the tone detector each time the line is read, so the detector runs
// in the receive loop and the line is as fresh as the samples.

#include <memory>
#include <vector>

#include "cw/tone_detector.h"
#include "platform/audio_receive.h"

namespace tavrin {

struct StationConfig;

class ToneLine : public ReceiveLineSource {
 public:
  // The detector starts at the first read, from the sidetone pitch and the
  // speed then configured; `config` must outlive the line's use.
  ToneLine(std::unique_ptr<AudioSource> source, const StationConfig& config);
  ~ToneLine() override;

  int level() override;
  ReceiveFigures figures() const override;
  AudioSource& source() { return *source_; }
  const ToneDetector* detector() const { return detector_.get(); }

 private:
  std::unique_ptr<AudioSource> source_;
  const StationConfig& config_;
  std::unique_ptr<ToneDetector> detector_;
  std::vector<float> samples_;
  std::vector<LineChange> changes_;
};

}  // namespace tavrin
