#include "support/keyed_band.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <memory>

#include <liquid/liquid.h>

#include "core/call_sign.h"
#include "cw/generate/keyed_audio.h"
#include "cw/generate/signal_generator.h"
#include "platform/audio_in/sound_file.h"
#include "platform/files/plain_file.h"
#include "platform/setup/sim_platform.h"
#include "support/external_keyer.h"

namespace tavrin::testing {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNoiseDeviation = 0.02;  // of the band's white noise (each of I and Q)
// I/Q stations are keyed at a quarter of the rate, where the Hilbert
// transformer that makes them analytic is best, then moved to their offset.
constexpr double kIqKeyedShare = 0.25;
constexpr double kFadingHz = 0.5;         // the fading stations' Doppler spread
// The Hilbert transformer's analytic output of a unit-power sine has this
// power's square root as its gain to unit power.
constexpr double kAnalyticGain = 1.0;

double uniform(std::mt19937& random, double low, double high) {
  return low + (high - low) * (static_cast<double>(random()) + 0.5) / 4294967296.0;
}

int pick(std::mt19937& random, int count) { return static_cast<int>(random() % static_cast<uint32_t>(count)); }

double gaussian(std::mt19937& random) {
  const double u1 = uniform(random, 0, 1), u2 = uniform(random, 0, 1);
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2 * kPi * u2);
}

std::string letters(std::mt19937& random, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text.push_back(static_cast<char>('A' + pick(random, 26)));
  return text;
}

std::string plainCall(std::mt19937& random) {
  static const char* const kPrefixes[] = {"K",  "W",  "N",  "AA", "AB", "KD", "WB", "NX", "DL", "G",  "F",
                                          "I",  "EA", "OH", "SM", "JA", "VK", "ZL", "UA", "HB", "4X", "9A",
                                          "S5", "LZ", "OK", "SP", "PY", "LU", "VE", "ZS", "3DA", "E7", "YB", "OZ"};
  const std::string prefix = kPrefixes[pick(random, static_cast<int>(std::size(kPrefixes)))];
  return prefix + static_cast<char>('0' + pick(random, 10)) + letters(random, 1 + pick(random, 3));
}

// The over texts of one station, `@` its call and `#` a station it answers.
const std::vector<std::vector<std::string>>& overPatterns() {
  static const std::vector<std::vector<std::string>> patterns = {
      {"CQ CQ DE @ @ K", "# DE @ TNX FER CALL UR RST 579 579 HW # DE @ K", "CQ CQ CQ DE @ @ @ K"},
      {"CQ TEST @ @", "# 5NN 14", "TU @ TEST", "CQ @ @ TEST"},
      {"CQ CQ @ @ K", "# 5NN 5NN TU", "QRZ @ K", "CQ DE @ @ K"},
  };
  return patterns;
}

std::string filled(const std::string& pattern, const std::string& call, const std::string& other) {
  std::string text;
  for (char c : pattern) {
    if (c == '@') text += call;
    else if (c == '#') text += other;
    else text.push_back(c);
  }
  return text;
}

bool externalOver(const std::string& text, float wpm, double pitch, int rate, const std::string& folder,
                  std::vector<float>& samples, std::string& reason) {
  ExternalKeying keying;
  keying.text = text;
  keying.wpm = wpm;
  keying.pitchHz = pitch;
  keying.sampleRate = rate;
  // MP3 at 32 kbit/s for the narrow rates; at the wide ones it has birdies
  // of its own, where Ogg Vorbis keeps the tone clean.
  keying.mp3Kbps = 32;
  keying.ogg = rate > 16000;
  const std::string path = keyWithExternalKeyer(keying, folder, reason);
  if (path.empty()) return false;
  SimClock clock;
  std::unique_ptr<SoundFileReplay> replay;
  PlainFile file = PlainFile::open(path);
  const SoundFileResult result =
      file.isOpen() ? SoundFileReplay::open(clock, path, file.release(), replay, reason) : SoundFileResult::UNUSABLE;
  ::unlink(path.c_str());
  if (result != SoundFileResult::READ) return false;
  samples.clear();
  replay->takeSamples(samples, static_cast<int64_t>(replay->size() / replay->sampleRate() * 1e6) + 1000000);
  return !samples.empty();
}

std::vector<float> ownOver(const std::string& text, float wpm, double pitch, double rate, uint32_t seed) {
  KeyedStreamOptions stream;
  stream.text = text;
  stream.startWpm = stream.endWpm = wpm;
  stream.seed = seed;
  stream.leadInSeconds = 0.05;
  KeyedAudioOptions audio;
  audio.sampleRate = rate;
  audio.pitchHz = pitch;
  return renderKeyedAudio(generateKeyedStream(stream), audio);
}

// Where each word of a clean keyed sound ends (seconds), from its envelope.
std::vector<double> wordEnds(const std::vector<float>& samples, double rate, float wpm) {
  const size_t window = std::max<size_t>(1, static_cast<size_t>(rate * 0.003));
  std::vector<float> envelope(samples.size() / window);
  float loudest = 0;
  for (size_t w = 0; w < envelope.size(); ++w) {
    float top = 0;
    for (size_t i = w * window; i < (w + 1) * window; ++i) top = std::max(top, std::abs(samples[i]));
    envelope[w] = top;
    loudest = std::max(loudest, top);
  }
  const double wordGap = 5 * 1.2 / wpm;
  std::vector<double> ends;
  double lastMarkEnd = -1;
  for (size_t w = 0; w < envelope.size(); ++w) {
    const bool mark = envelope[w] > 0.5f * loudest;
    const double t = static_cast<double>((w + 1) * window) / rate;
    if (!mark) continue;
    if (lastMarkEnd >= 0 && t - lastMarkEnd > wordGap + 0.003) ends.push_back(lastMarkEnd);
    lastMarkEnd = t;
  }
  if (lastMarkEnd >= 0) ends.push_back(lastMarkEnd);
  return ends;
}

double keyDownPower(const std::vector<float>& samples) {
  float loudest = 0;
  for (float s : samples) loudest = std::max(loudest, std::abs(s));
  double sum = 0;
  size_t count = 0;
  for (float s : samples)
    if (std::abs(s) > 0.3f * loudest) sum += static_cast<double>(s) * s, ++count;
  // Over the loud parts of a sine the mean square is a little above half its peak squared.
  return count ? sum / static_cast<double>(count) * 0.9 : 0;
}

// Rayleigh fading as a sum of sinusoids at random Doppler angles: the gain's
// amplitude over time, mean power one.
std::vector<float> fadingGain(size_t length, double rate, std::mt19937& random) {
  constexpr int kPaths = 16;
  double doppler[kPaths], phase[kPaths];
  for (int p = 0; p < kPaths; ++p) {
    doppler[p] = 2 * kPi * kFadingHz * std::cos(uniform(random, 0, 2 * kPi));
    phase[p] = uniform(random, 0, 2 * kPi);
  }
  std::vector<float> gain(length);
  const size_t step = std::max<size_t>(1, static_cast<size_t>(rate / 200));
  for (size_t i = 0; i < length; i += step) {
    std::complex<double> g(0, 0);
    const double t = static_cast<double>(i) / rate;
    for (int p = 0; p < kPaths; ++p) g += std::polar(1.0, doppler[p] * t + phase[p]);
    const float a = static_cast<float>(std::abs(g) / std::sqrt(kPaths));
    std::fill(gain.begin() + static_cast<long>(i), gain.begin() + static_cast<long>(std::min(length, i + step)), a);
  }
  return gain;
}

}  // namespace

std::string randomCall(std::mt19937& random) {
  for (;;) {
    std::string call = plainCall(random);
    switch (pick(random, 8)) {
      case 0: call = std::string("EA8/") + call; break;
      case 1: call += "/P"; break;
      case 2: if (call[0] == 'K' || call[0] == 'W' || call[0] == 'N') call += "/" + std::to_string(pick(random, 10)); break;
      default: break;
    }
    if (looksLikeCall(call)) return call;
  }
}

namespace {

// Pitches, calls, speeds, SNRs, keyers and texts of the plan's stations.
std::vector<BandStation> planStations(const BandPlan& plan, std::mt19937& random) {
  std::vector<BandStation> stations;
  const double span = plan.highestHz - plan.lowestHz;
  const double meanGap = (plan.closestHz + plan.farthestHz) / 2;
  // The gaps shrink towards the closest when the span is too narrow for the mean.
  const double squeeze = std::min(1.0, std::max(0.0, (span / std::max(1, plan.stations - 1) - plan.closestHz) /
                                                         (meanGap - plan.closestHz)));
  double pitch = plan.lowestHz + uniform(random, 0, 30);
  for (int i = 0; i < plan.stations && pitch <= plan.highestHz; ++i) {
    BandStation s;
    s.call = randomCall(random);
    s.pitchHz = std::round(pitch);
    s.wpm = static_cast<float>(std::round(uniform(random, plan.slowestWpm, plan.fastestWpm)));
    s.snrDb = plan.snrsDb[static_cast<size_t>(i) % plan.snrsDb.size()];
    s.fading = plan.fadingEvery > 0 && i % plan.fadingEvery == plan.fadingEvery - 1;
    s.keyer = plan.ownKeyerToo && i % 2 == 1 ? BandKeyer::OWN : BandKeyer::EXTERNAL;
    const std::vector<std::string>& pattern = overPatterns()[static_cast<size_t>(pick(random, 3))];
    for (int o = 0; o < plan.oversEach; ++o) {
      const std::string other = randomCall(random);
      const std::string& over = pattern[static_cast<size_t>(o) % pattern.size()];
      if (over.find('#') != std::string::npos) s.calledCalls.push_back(other);
      s.overs.push_back(filled(over, s.call, other));
      s.text += (s.text.empty() ? "" : " ") + s.overs.back();
    }
    stations.push_back(s);
    pitch += plan.closestHz + squeeze * uniform(random, 0, plan.farthestHz - plan.closestHz);
  }
  return stations;
}

// One station's clean sound on the band's timeline, at unit key-down
// power, and where its own call ends in it.
bool renderStation(const BandPlan& plan, BandStation& station, const std::string& folder, std::mt19937& random,
                   std::vector<float>& sound, std::string& reason) {
  const double keyedPitch = plan.iq ? kIqKeyedShare * plan.sampleRate : station.pitchHz;
  double at = uniform(random, 0.2, 3.0);
  sound.assign(static_cast<size_t>(at * plan.sampleRate), 0.0f);
  const std::vector<std::string>& overs = station.overs;
  for (size_t o = 0; o < overs.size(); ++o) {
    std::vector<float> keyed;
    if (station.keyer == BandKeyer::EXTERNAL) {
      if (!externalOver(overs[o], station.wpm, keyedPitch, static_cast<int>(plan.sampleRate), folder, keyed, reason))
        return false;
    } else {
      keyed = ownOver(overs[o], station.wpm, keyedPitch, plan.sampleRate, random());
    }
    const double power = keyDownPower(keyed);
    if (power <= 0) return reason = "a keyed over is silent", false;
    const float scale = static_cast<float>(1 / std::sqrt(power));
    std::vector<std::string> overWords;
    size_t from = 0;
    for (size_t i = 0; i <= overs[o].size(); ++i)
      if (i == overs[o].size() || overs[o][i] == ' ') overWords.push_back(overs[o].substr(from, i - from)), from = i + 1;
    const std::vector<double> ends = wordEnds(keyed, plan.sampleRate, station.wpm);
    if (ends.size() == overWords.size())
      for (size_t w = 0; w < ends.size(); ++w)
        if (overWords[w] == station.call) station.ownCallEnds.push_back(at + ends[w]);
    for (float s : keyed) sound.push_back(s * scale);
    at += static_cast<double>(keyed.size()) / plan.sampleRate + uniform(random, 1.5, 3.5);
    sound.resize(static_cast<size_t>(at * plan.sampleRate), 0.0f);
  }
  if (station.fading) {
    const std::vector<float> gain = fadingGain(sound.size(), plan.sampleRate, random);
    for (size_t i = 0; i < sound.size(); ++i) sound[i] *= gain[i];
  }
  return true;
}

// Adds a station's sound at its SNR: real audio as it is; for I/Q made
// analytic and moved from the pitch it was keyed at to its offset.
void mixStation(const BandPlan& plan, const BandStation& station, const std::vector<float>& sound, KeyedBand& band) {
  const double snr = std::pow(10.0, station.snrDb / 10);
  if (!plan.iq) {
    const double amplitude = std::sqrt(snr * kNoiseDeviation * kNoiseDeviation * 5000 / plan.sampleRate);
    if (band.samples.size() < sound.size()) band.samples.resize(sound.size(), 0.0f);
    for (size_t i = 0; i < sound.size(); ++i) band.samples[i] += static_cast<float>(amplitude * sound[i]);
    return;
  }
  // A unit-power real tone makes an analytic tone of power one; the noise is 2 sigma^2 over the rate.
  const double amplitude = std::sqrt(snr * 2 * kNoiseDeviation * kNoiseDeviation * 2500 / plan.sampleRate);
  if (band.samples.size() < 2 * sound.size()) band.samples.resize(2 * sound.size(), 0.0f);
  firhilbf hilbert = firhilbf_create(12, 60.0f);
  nco_crcf shift = nco_crcf_create(LIQUID_NCO);
  const double keyedPitch = kIqKeyedShare * plan.sampleRate;
  nco_crcf_set_frequency(shift, static_cast<float>(2 * kPi * (station.pitchHz - keyedPitch) / plan.sampleRate));
  for (size_t i = 0; i < sound.size(); ++i) {
    liquid_float_complex analytic, moved;
    firhilbf_r2c_execute(hilbert, sound[i], &analytic);
    nco_crcf_mix_up(shift, analytic, &moved);
    nco_crcf_step(shift);
    band.samples[2 * i] += static_cast<float>(amplitude * kAnalyticGain * moved.real());
    band.samples[2 * i + 1] += static_cast<float>(amplitude * kAnalyticGain * moved.imag());
  }
  firhilbf_destroy(hilbert);
  nco_crcf_destroy(shift);
}

}  // namespace

bool keyBand(const BandPlan& plan, const std::string& folder, KeyedBand& band, std::string& reason) {
  std::mt19937 random(plan.seed);
  band = KeyedBand{};
  band.sampleRate = plan.sampleRate;
  band.channels = plan.iq ? 2 : 1;
  band.stations = planStations(plan, random);
  std::vector<float> sound;
  for (BandStation& station : band.stations) {
    if (!renderStation(plan, station, folder, random, sound, reason)) return false;
    mixStation(plan, station, sound, band);
  }
  // A second of band after the last over, then the noise over all of it.
  band.samples.resize(band.samples.size() + static_cast<size_t>(plan.sampleRate) * band.channels, 0.0f);
  for (float& s : band.samples) s += static_cast<float>(kNoiseDeviation * gaussian(random));
  return true;
}

}  // namespace tavrin::testing
