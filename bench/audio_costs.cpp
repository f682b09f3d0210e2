#include "audio_costs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "audio_case.h"
#include "keyed_streams.h"
#include "cw/listen/decode/soft_decoder.h"
#include "cw/listen/front/mark_evidence.h"
#include "cw/listen/front/tone_detector.h"

namespace tavrin::bench {

namespace {

// The detector as a reception sets it up, the search starting from the sidetone pitch.
ToneDetectorSettings detectorSettings(double rate, float wpm) {
  ToneDetectorSettings settings;
  settings.sampleRate = rate;
  settings.startPitchHz = kSidetoneHz;
  settings.startWpm = wpm;
  return settings;
}

}  // namespace

// How long after each mark ends in the audio the line falls.
LagFigures measureLag(const std::string& text, float wpm) {
  const double rate = 48000, snr = 10;
  std::vector<LineSegment> stream = keyedStream(text.substr(0, 200), wpm, 77);
  std::vector<float> audio = keyedAudio(stream, rate, kOwnPitchHz, &snr, 77 * 7919u);
  std::vector<double> ends;
  double t = 0;
  for (const LineSegment& s : stream) {
    t += s.durationMicros / 1e6;
    if (s.level) ends.push_back(t);
  }
  const ToneDetectorSettings settings = detectorSettings(rate, wpm);
  ToneDetector detector(settings);
  std::vector<LevelChange> changes;
  detector.process(audio.data(), audio.size(), changes);
  LagFigures lag;
  int counted = 0;
  size_t next = 0;
  for (const LevelChange& change : changes) {
    if (change.level != 0) continue;
    double fall = change.sample / rate;
    // The last mark end before this fall.
    while (next + 1 < ends.size() && ends[next + 1] <= fall) ++next;
    if (ends[next] > fall) continue;
    double ms = (fall - ends[next]) * 1000;
    lag.meanMs += ms;
    lag.maxMs = std::max(lag.maxMs, ms);
    ++counted;
  }
  if (counted) lag.meanMs /= counted;
  return lag;
}

// The detector alone over a stream at this rate: its share of one core.
double detectorCpuPercent(const std::string& text, double rate) {
  const double snr = 3;
  std::vector<float> audio = keyedAudio(keyedStream(text, 25, 91), rate, kOwnPitchHz, &snr, 91 * 7919u);
  const ToneDetectorSettings settings = detectorSettings(rate, 25);
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    ToneDetector detector(settings);
    std::vector<LevelChange> changes;
    auto started = std::chrono::steady_clock::now();
    // In pieces of about 10 ms, as the receive loop hands them over.
    const size_t piece = static_cast<size_t>(rate / 100);
    for (size_t at = 0; at < audio.size(); at += piece)
      detector.process(audio.data() + at, std::min(piece, audio.size() - at), changes);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  return 100.0 * best / (audio.size() / rate);
}

// The soft reading alone, fed the detector's evidence and line of a file at
// this speed and SNR as the reception hands them on (every 10 ms): its share
// of one core.
double softDecoderCpuPercent(const std::string& text, float wpm, double snr) {
  const double rate = 8000;
  std::vector<float> audio = keyedAudio(keyedStream(text, wpm, 93), rate, kOwnPitchHz, &snr, 93 * 7919u);
  const ToneDetectorSettings settings = detectorSettings(rate, wpm);
  ToneDetector detector(settings);
  std::vector<LevelChange> changes;
  detector.process(audio.data(), audio.size(), changes);
  std::vector<MarkEvidence> pieces;
  detector.takeEvidence(pieces);
  struct Recorded : MarkEvidenceSource {
    std::vector<TimedEvidence> pieces;
    void evidenceUntil(int64_t untilMicros, uint64_t& next, std::vector<TimedEvidence>& out) override {
      for (; next < pieces.size() && pieces[next].micros <= untilMicros; ++next) out.push_back(pieces[next]);
    }
    int64_t evidenceStepMicros() const override { return 5000; }
  } recorded;
  auto microsOf = [&](int64_t sample) { return static_cast<int64_t>(static_cast<double>(sample) / rate * 1e6); };
  for (const MarkEvidence& piece : pieces) recorded.pieces.push_back({microsOf(piece.sample), piece.logRatio});
  const int64_t lengthMicros = microsOf(static_cast<int64_t>(audio.size()));
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    size_t written = 0;
    SoftDecoder decoder(&recorded, wpm, 0, 1, [&](char) { ++written; });
    size_t change = 0;
    auto started = std::chrono::steady_clock::now();
    decoder.lineChanged({0, 0});
    for (int64_t micros = 10000; micros <= lengthMicros; micros += 10000) {
      for (; change < changes.size() && microsOf(changes[change].sample) <= micros; ++change)
        decoder.lineChanged({microsOf(changes[change].sample), changes[change].level});
      decoder.advanceTo(micros);
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (written == 0) return -1;
  }
  return 100.0 * best / (static_cast<double>(lengthMicros) / 1e6);
}

// The line's lag behind the audio and the detector's and the soft
// reading's own costs; the detector's share at 48 kHz returned.
double printCosts(const std::string& lagText) {
  for (float wpm : {15.0f, 25.0f, 35.0f}) {
    LagFigures lag = measureLag(lagText, wpm);
    std::printf("line lag behind the audio at %.0f WPM, +10 dB: mean %.1f ms, max %.1f ms\n", wpm, lag.meanMs,
                lag.maxMs);
  }
  double cpu8 = detectorCpuPercent(lagText, 8000);
  double cpu48 = detectorCpuPercent(lagText, 48000);
  std::printf("detector cost: %.3f %% of one core at 8 kHz, %.3f %% at 48 kHz\n", cpu8, cpu48);
  std::printf("soft decoder cost: %.3f %% of one core at 25 WPM, -6 dB; %.3f %% at 35 WPM, -6 dB; %.3f %% at 25 WPM, "
              "clean\n",
              softDecoderCpuPercent(lagText, 25, -6), softDecoderCpuPercent(lagText, 35, -6),
              softDecoderCpuPercent(lagText, 25, kClean));
  return cpu48;
}

}  // namespace tavrin::bench
