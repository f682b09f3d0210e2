/*
 * Renders text as keyed audio, plays samples into a simulated station's receive line and returns
 * what the receiver wrote. A test can then count the errors against the sent text with
 * editDistance. Time is the simulated clock's, which the tone line, the sample replay and the
 * closing key share.
 */
#include "support/audio_reception.h"

#include <algorithm>

#include "core/port_init.h"
#include "cw/generate/keyed_audio.h"
#include "cw/generate/signal_generator.h"
#include "cw/listen/reception/receiver.h"
#include "platform/audio_in/sample_replay.h"

namespace tavrin::testing {

AudioReception::AudioReception(float speedWpm, float toneHz) : station(sim.console, *sim.devices) {
  station.config.speedWpm = speedWpm;
  station.config.toneHz = toneHz;
  station.config.loopsPerSecond = 1000000;
  initPort(station);
  station.console.setTextWindow(21, 25);
}

std::string AudioReception::receive(std::unique_ptr<AudioSource> source, double lengthSeconds) {
  auto toneLine = std::make_unique<ToneLine>(sim.clock, std::move(source), station.config);
  // Taken before the move below, which leaves toneLine empty.
  line = toneLine.get();
  line->setNoiseBlanker(noiseBlanker);
  sim.devices->setReceiveLine(std::move(toneLine));
  // The closing key has to be queued before the receiver runs. It comes 0.3 s after the audio
  // ends, time for the last character: 2 s of samples put it 2300000 microseconds from now.
  sim.console.keyAt(sim.clock.monotonicMicros() + static_cast<int64_t>((lengthSeconds + 0.3) * 1e6), "q");
  std::string transcript;
  receiveMorseWithTranscript(station, transcript);
  while (!transcript.empty() && transcript.back() == ' ') transcript.pop_back();
  return transcript;
}

std::string AudioReception::receive(std::vector<float> samples, double sampleRate) {
  // Worked out before the samples are moved away: 16000 samples at 8000 a second last 2 s.
  double seconds = samples.size() / sampleRate;
  return receive(std::make_unique<SampleReplay>(sim.clock, std::move(samples), sampleRate, "test samples"), seconds);
}

std::vector<float> keyedTextAudio(const std::string& text, float wpm, double sampleRate, double pitchHz,
                                  const double* snrDb, double driftHzPerSecond, uint32_t seed) {
  KeyedStreamOptions stream;
  stream.text = text;
  stream.startWpm = stream.endWpm = wpm;
  // One seed drives both the keying and the noise here; in the overload below it reaches the
  // keying only, and the noise seed is the one in `audio`.
  stream.seed = seed;
  KeyedAudioOptions audio;
  audio.sampleRate = sampleRate;
  audio.pitchHz = pitchHz;
  audio.driftHzPerSecond = driftHzPerSecond;
  audio.noise = snrDb != nullptr;
  audio.snrDb = snrDb ? *snrDb : 0;
  audio.noiseSeed = seed;
  return renderKeyedAudio(generateKeyedStream(stream), audio);
}

std::vector<float> keyedTextAudio(const std::string& text, float wpm, const KeyedAudioOptions& audio, double jitter,
                                  uint32_t seed) {
  KeyedStreamOptions stream;
  stream.text = text;
  stream.startWpm = stream.endWpm = wpm;
  stream.jitter = jitter;
  stream.seed = seed;
  return renderKeyedAudio(generateKeyedStream(stream), audio);
}

size_t editDistance(const std::string& a, const std::string& b) {
  // Two rows are enough: `previous[j]` is the cost of turning the characters of `a` done so far
  // into the first j of `b`. For "CQ" and "C" the rows are 0 1, then 1 0, then 2 1, giving 1.
  std::vector<size_t> previous(b.size() + 1), current(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j)
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] != b[j - 1] ? 1 : 0)});
    std::swap(previous, current);
  }
  // The swap leaves the last finished row in `previous`; with an empty `a` it is still the first
  // row, so the answer is the length of `b`.
  return previous[b.size()];
}

}  // namespace tavrin::testing
