// build/tavrin-bench audio: the character error rate of reception from audio
// over generated keyed tones in white noise, through the tone detector and
// the classic receiver on the simulated platform; the detector's cost and the
// line's lag behind the audio.
//
//   --chars N    length of the test text (default 600)
//   --threads N  cases run side by side (default: up to 6)
//
// Or write such a sound file, to hear it and to watch it decode with
// TAVRIN_RX=FILE and F9 in keyboard mode:
//   --write FILE [--text T] [--wpm N] [--snr DB] [--pitch HZ] [--seed N] [--rate HZ]

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "benches.h"
#include "core/port_init.h"
#include "core/station.h"
#include "cw/keyed_audio.h"
#include "cw/receiver.h"
#include "cw/signal_generator.h"
#include "cw/tone_detector.h"
#include "cw/tone_line.h"
#include "platform/audio_in/sample_replay.h"
#include "platform/setup/sim_platform.h"
#include "platform/audio_in/sound_file.h"

namespace tavrin::bench {

namespace {

constexpr float kLoopsPerSecond = 1000000;
constexpr uint32_t kTextSeed = 5;
constexpr double kJitterUnits = 0.10;
constexpr float kSidetoneHz = 800;  // where the pitch search starts, away from every test pitch

struct AudioCase {
  float wpm;
  double pitchHz;
  double sampleRate;
  double snrDb;
  uint32_t seed;
};

struct AudioResult {
  size_t errors = 0;
  size_t referenceLength = 0;
  std::string received;
  float shownPitch = 0;
  float shownSnr = 0;
  double cerPercent() const { return referenceLength ? 100.0 * errors / referenceLength : 0; }
};

std::vector<AudioCase> benchCases() {
  std::vector<AudioCase> cases;
  uint32_t seed = 300;
  const double all[] = {10, 3, 0, -3, -6, -8, -10};
  for (double rate : {48000.0, 8000.0})
    for (double snr : all) cases.push_back({25, 700, rate, snr, seed++});
  for (float wpm : {15.0f, 35.0f})
    for (double snr : {3.0, -6.0, -10.0}) cases.push_back({wpm, 700, 48000, snr, seed++});
  for (double pitch : {450.0, 1000.0})
    for (double rate : {48000.0, 8000.0})
      for (double snr : {3.0, -6.0}) cases.push_back({25, pitch, rate, snr, seed++});
  return cases;
}

std::vector<LineSegment> keyedStream(const std::string& text, float wpm, uint32_t seed) {
  KeyedStreamOptions options;
  options.text = text;
  options.startWpm = options.endWpm = wpm;
  options.jitter = kJitterUnits;
  options.seed = seed;
  return generateKeyedStream(options);
}

std::vector<float> keyedAudio(const std::vector<LineSegment>& stream, const AudioCase& c) {
  KeyedAudioOptions audio;
  audio.sampleRate = c.sampleRate;
  audio.pitchHz = c.pitchHz;
  audio.noise = true;
  audio.snrDb = c.snrDb;
  audio.noiseSeed = c.seed * 7919u;
  return renderKeyedAudio(stream, audio);
}

std::string withoutTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

AudioResult runCase(const AudioCase& c, const std::string& text, ReceiveDecoding decoding) {
  SimPlatform sim;
  Station station(sim.console, *sim.devices);
  station.receiveDecoding = decoding;
  station.config.speedWpm = c.wpm;
  station.config.toneHz = kSidetoneHz;
  station.config.loopsPerSecond = kLoopsPerSecond;
  initPort(station);
  station.console.setTextWindow(21, 25);

  std::vector<float> audio = keyedAudio(keyedStream(text, c.wpm, c.seed), c);
  const int64_t lengthMicros = static_cast<int64_t>(audio.size() / c.sampleRate * 1e6);
  auto replay = std::make_unique<SampleReplay>(sim.clock, std::move(audio), c.sampleRate, "generated");
  auto line = std::make_unique<ToneLine>(sim.clock, std::move(replay), station.config);
  ToneLine& tone = *line;
  sim.devices->setReceiveLine(std::move(line));
  sim.console.keyAt(sim.clock.monotonicMicros() + lengthMicros + 200000, "q");
  std::string transcript;
  receiveMorseWithTranscript(station, transcript);

  AudioResult result;
  result.received = withoutTrailingBlanks(transcript);
  result.errors = editDistance(result.received, text);
  result.referenceLength = text.size();
  ReceiveFigures figures = tone.figures();
  result.shownPitch = figures.pitchHz;
  result.shownSnr = figures.snrDb;
  return result;
}

struct LagFigures {
  double meanMs = 0;
  double maxMs = 0;
};

// How long after each mark ends in the audio the line falls.
LagFigures measureLag(const std::string& text, float wpm) {
  AudioCase c{wpm, 700, 48000, 10, 77};
  std::vector<LineSegment> stream = keyedStream(text.substr(0, 200), wpm, c.seed);
  std::vector<float> audio = keyedAudio(stream, c);
  std::vector<double> ends;
  double t = 0;
  for (const LineSegment& s : stream) {
    t += s.durationMicros / 1e6;
    if (s.level) ends.push_back(t);
  }
  ToneDetectorSettings settings;
  settings.sampleRate = c.sampleRate;
  settings.startPitchHz = kSidetoneHz;
  settings.startWpm = wpm;
  ToneDetector detector(settings);
  std::vector<LevelChange> changes;
  detector.process(audio.data(), audio.size(), changes);
  LagFigures lag;
  int counted = 0;
  size_t next = 0;
  for (const LevelChange& change : changes) {
    if (change.level != 0) continue;
    double fall = change.sample / c.sampleRate;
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
  AudioCase c{25, 700, rate, 3, 91};
  std::vector<float> audio = keyedAudio(keyedStream(text, c.wpm, c.seed), c);
  ToneDetectorSettings settings;
  settings.sampleRate = rate;
  settings.startPitchHz = kSidetoneHz;
  settings.startWpm = c.wpm;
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

int usage() {
  std::fprintf(stderr,
               "usage: tavrin-bench audio [--chars N] [--threads N]\n"
               "       tavrin-bench audio --write FILE [--text T] [--wpm N] [--snr DB] [--pitch HZ] [--seed N] "
               "[--rate HZ]\n");
  return 2;
}

int writeSoundFile(const std::string& path, const std::string& text, const AudioCase& c, bool noisy) {
  KeyedStreamOptions options;
  options.text = text;
  options.startWpm = options.endWpm = c.wpm;
  options.jitter = 0.05;
  options.seed = c.seed;
  KeyedAudioOptions audio;
  audio.sampleRate = c.sampleRate;
  audio.pitchHz = c.pitchHz;
  audio.noise = noisy;
  audio.snrDb = c.snrDb;
  audio.noiseSeed = c.seed * 7919u;
  std::vector<float> samples = renderKeyedAudio(generateKeyedStream(options), audio);
  // Loud enough to hear, with the noise peaks inside full scale.
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  if (peak > 0)
    for (float& s : samples) s *= 0.7f / peak;
  std::string error;
  if (!writeWaveFile(path, samples, static_cast<int>(c.sampleRate), error)) {
    std::fprintf(stderr, "tavrin-bench: cannot write %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  std::printf("%s: \"%s\" at %.0f WPM, %.0f Hz, %s; play it with TAVRIN_RX=%s and F9 in keyboard mode\n",
              path.c_str(), text.c_str(), c.wpm, c.pitchHz,
              noisy ? (std::to_string(static_cast<int>(c.snrDb)) + " dB SNR").c_str() : "no noise", path.c_str());
  return 0;
}

}  // namespace

int runAudioBench(const std::vector<std::string>& args) {
  size_t chars = 600;
  unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
  std::string soundFile;
  std::string writeText = "CQ CQ CQ DE W1AW W1AW K";
  AudioCase written{20, 700, 48000, 0, 1};
  bool noisy = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (i + 1 >= args.size()) return usage();
    const char* value = args[++i].c_str();
    if (option == "--chars") chars = std::strtoul(value, nullptr, 10);
    else if (option == "--threads") threads = std::max(1ul, std::strtoul(value, nullptr, 10));
    else if (option == "--write") soundFile = value;
    else if (option == "--text") writeText = value;
    else if (option == "--wpm") written.wpm = std::clamp(std::strtof(value, nullptr), 5.0f, 60.0f);
    else if (option == "--snr") written.snrDb = std::strtod(value, nullptr), noisy = true;
    else if (option == "--pitch") written.pitchHz = std::clamp(std::strtod(value, nullptr), 100.0, 3000.0);
    else if (option == "--seed") written.seed = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
    else if (option == "--rate") written.sampleRate = std::clamp(std::strtod(value, nullptr), 4000.0, 192000.0);
    else return usage();
  }
  if (!soundFile.empty()) {
    for (char& ch : writeText) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return writeSoundFile(soundFile, writeText, written, noisy);
  }

  const std::string text = qsoText(kTextSeed, chars);
  const std::vector<AudioCase> cases = benchCases();
  std::vector<AudioResult> results(cases.size());
  std::vector<AudioResult> adaptive(cases.size());
  auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < threads; ++w) {
    workers.emplace_back([&, w] {
      for (size_t i = w; i < cases.size(); i += threads) {
        results[i] = runCase(cases[i], text, ReceiveDecoding::CLASSIC);
        adaptive[i] = runCase(cases[i], text, ReceiveDecoding::ADAPTIVE);
      }
    });
  }
  for (std::thread& t : workers) t.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  std::printf("Reception from audio: %zu characters, %.0f%% timing jitter, 5 ms edges, white noise;\n"
              "SNR = key-down tone power over noise power in 2500 Hz; pitch search from %.0f Hz\n",
              text.size(), kJitterUnits * 100, kSidetoneHz);
  std::printf("classic receiver (TAVRIN_DECODE=classic, the default); the adaptive decoder beside it\n");
  std::printf("%5s %6s %7s %7s %7s %8s %9s %8s %12s\n", "wpm", "pitch", "rate", "snr_db", "errors", "cer_pct", "shown_hz",
              "shown_db", "adaptive_pct");
  for (size_t i = 0; i < cases.size(); ++i) {
    const AudioCase& c = cases[i];
    std::printf("%5.0f %6.0f %7.0f %7.0f %7zu %8.2f %9.0f %8.1f %12.2f\n", c.wpm, c.pitchHz, c.sampleRate, c.snrDb,
                results[i].errors, results[i].cerPercent(), results[i].shownPitch, results[i].shownSnr,
                adaptive[i].cerPercent());
  }
  auto cerAt = [&](double snr) {
    for (size_t i = 0; i < cases.size(); ++i)
      if (cases[i].wpm == 25 && cases[i].pitchHz == 700 && cases[i].sampleRate == 48000 && cases[i].snrDb == snr)
        return results[i].cerPercent();
    return 100.0;
  };
  // The lowest SNR at 25 WPM from which on up every case copies within 1 %.
  double snr1pct = 99;
  for (double snr : {10.0, 3.0, 0.0, -3.0, -6.0, -8.0, -10.0}) {
    if (cerAt(snr) > 1.0) break;
    snr1pct = snr;
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].wpm == 25 && cases[i].pitchHz == 700 && cases[i].sampleRate == 48000 && cases[i].snrDb == -6)
      std::printf("sent:        %s\n-6 dB @25:   %s\n", text.substr(0, 66).c_str(),
                  results[i].received.substr(0, 66).c_str());
  }
  std::printf("%zu cases (each with both decoders) in %.1f s on %u threads\n", cases.size(), seconds, threads);
  for (float wpm : {15.0f, 25.0f, 35.0f}) {
    LagFigures lag = measureLag(text, wpm);
    std::printf("line lag behind the audio at %.0f WPM, +10 dB: mean %.1f ms, max %.1f ms\n", wpm, lag.meanMs,
                lag.maxMs);
  }
  double cpu8 = detectorCpuPercent(text, 8000);
  double cpu48 = detectorCpuPercent(text, 48000);
  std::printf("detector cost: %.3f %% of one core at 8 kHz, %.3f %% at 48 kHz\n", cpu8, cpu48);
  std::printf("audio: cer_pct_p3db=%.2f cer_pct_m6db=%.2f cer_pct_m10db=%.2f snr_1pct_db=%.0f cpu_pct=%.3f\n",
              cerAt(3), cerAt(-6), cerAt(-10), snr1pct, cpu48);
  return 0;
}

}  // namespace tavrin::bench
