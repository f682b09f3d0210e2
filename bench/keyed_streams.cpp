/*
 * Fills the generators' option structs from plain arguments, so that a text becomes timed segments
 * and those segments become samples.
 */
#include "keyed_streams.h"

#include "cw/generate/keyed_audio.h"
#include "cw/generate/signal_generator.h"

namespace tavrin::bench {

std::vector<LineSegment> keyedStream(const std::string& text, float wpm, uint32_t seed, double jitter, float weight) {
  KeyedStreamOptions options;
  options.text = text;
  // Equal start and end speeds keep the whole text at one speed.
  options.startWpm = options.endWpm = wpm;
  options.jitter = jitter;
  options.weight = weight;
  options.seed = seed;
  options.leadInSeconds = kLeadInSeconds;
  return generateKeyedStream(options);
}

std::vector<float> keyedAudio(const std::vector<LineSegment>& stream, double sampleRate, double pitchHz,
                              const double* snrDb, uint32_t noiseSeed) {
  KeyedAudioOptions audio;
  audio.sampleRate = sampleRate;
  audio.pitchHz = pitchHz;
  // The pointer decides, not the value: a pointer to 0 still asks for noise, at 0 dB.
  audio.noise = snrDb != nullptr;
  audio.snrDb = snrDb ? *snrDb : 0;
  audio.noiseSeed = noiseSeed;
  return renderKeyedAudio(stream, audio);
}

}  // namespace tavrin::bench
