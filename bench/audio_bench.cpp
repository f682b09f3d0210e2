// build/tavrin-bench audio: the character error rate of reception from audio
// on the simulated platform.  Each file is keyed by the program's own
// generator (continuous phase) or by ebook2cw (its MP3, the sine restarted at
// each element), faded, joined by a neighbour or sent unevenly as the row
// says, put in white noise, written as WAV and read back as TAVRIN_RX=FILE
// reads it: the sound file reader, the tone line, the receiver in keyboard
// mode's window.  Also the detector's and the soft reading's own cost, the
// line's lag behind the audio, and the program itself receiving a file on a
// terminal: its CPU share and how long after a letter ends in the sound it is
// on the screen.
//
//   --chars N    length of each file's text (default 600)
//   --threads N  files run side by side (default: up to 6)
//   --program    the program on a terminal alone
//   --speed-only only the table of row 20's speed against the sender's
//   --rows NAME  only the rows of one group: "band" (the real band's), "main"
//                (the rest), "far" (a station set far from the sender's speed),
//                or those whose condition begins with NAME
//                ("crashes", "noise", "qrm60", "rayleigh", ...); no speed table
//                or costs then
//
// Or write such a sound file, to hear it and to watch it decode with
// TAVRIN_RX=FILE and F9 in keyboard mode:
//   --write FILE [--text T] [--wpm N] [--snr DB] [--pitch HZ] [--seed N] [--rate HZ]
//                [--keyer own|ebook2cw] [--fading qsb|rayleigh] [--neighbour DB] [--neighbour-hz HZ]
//                [--hand] [--weight W] [--crashes] [--filter ssb|cw] [--noise-after]
// Or read one (its own or any other) as the bench does, by a station set to
// --wpm, and print what is copied, with the errors against --text if given:
//   --read FILE [--wpm N] [--text T]

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "audio_case.h"
#include "audio_conditions.h"
#include "audio_costs.h"
#include "audio_rows.h"
#include "band_conditions.h"
#include "benches.h"
#include "keyed_streams.h"
#include "program_reception.h"
#include "told_timing.h"
#include "core/port_init.h"
#include "core/station.h"
#include "cw/generate/keyed_audio.h"
#include "cw/generate/signal_generator.h"
#include "cw/listen/decode/decoding_choice.h"
#include "cw/listen/front/tone_line.h"
#include "cw/listen/reception/receive_status.h"
#include "cw/listen/reception/receiver.h"
#include "platform/audio_in/sample_replay.h"
#include "platform/audio_in/sound_file.h"
#include "platform/files/plain_file.h"
#include "platform/setup/sim_platform.h"
#include "terminal_program.h"

namespace tavrin::bench {

namespace {

constexpr float kLoopsPerSecond = 1000000;
constexpr double kNeighbourLeadSeconds = 1.5;  // the neighbour is already sending
constexpr double kQsbDepthDb = 15, kQsbHz = 0.2;
constexpr double kRayleighDopplerHz = 0.5;

// The clean signal of one sender, keyed the case's way.
bool keyedSignal(const AudioCase& c, const std::string& text, double pitchHz, uint32_t seed,
                 const std::string& folder, std::vector<float>& samples, std::string& reason) {
  // The external keyer takes no seed, jitter or weight: its timing follows from the text and the
  // speed alone.
  if (c.keying == Keying::EXTERNAL) {
    std::vector<float> keyed;
    if (!keyWithExternalKeyer(text, c.wpm, pitchHz, static_cast<int>(c.sampleRate), folder, keyed, reason))
      return false;
    // Puts the same half second of silence before the recording that keyedStream puts before own
    // keying: 24000 samples at 48 kHz, 4000 at 8 kHz.
    samples.assign(static_cast<size_t>(kLeadInSeconds * c.sampleRate), 0.0f);
    samples.insert(samples.end(), keyed.begin(), keyed.end());
    return true;
  }
  std::vector<LineSegment> stream;
  // The stream is keyed with jitter 0 here, so that unevenTiming is the only source of irregular
  // lengths and the row's 15 % is true.
  if (c.condition == Condition::HAND) stream = unevenTiming(keyedStream(text, c.wpm, seed, 0), kHandJitter, seed);
  else stream = keyedStream(text, c.wpm, seed, kJitterUnits, c.weight);
  samples = keyedAudio(stream, c.sampleRate, pitchHz);
  return true;
}

// The neighbour of a case, keyed its way, sending from before the wanted
// station's first mark to its last one (what comes after that is the
// neighbour alone, not a fault), mixed in `gain` times as strong.
bool addNeighbour(const AudioCase& c, const std::string& folder, double power, std::vector<float>& wanted,
                  std::vector<float>& samples, std::string& reason) {
  std::vector<float> neighbour;
  const std::string other = qsoText(c.seed + 1000, c.text.size() + c.text.size() / 4);
  if (!keyedSignal(c, other, c.pitch() + c.neighbourOffsetHz, c.seed + 1000, folder, neighbour, reason)) return false;
  const double gain = std::sqrt(power / keyDownPower(neighbour, c.sampleRate) * std::pow(10.0, c.neighbourDb / 10));
  const size_t lead = static_cast<size_t>(kNeighbourLeadSeconds * c.sampleRate);
  endAfterLastMark(neighbour, lead + lastMarkEnd(wanted), c.sampleRate);
  mixIn(samples, neighbour, 0, gain);
  mixIn(samples, wanted, lead, 1.0);
  wanted.insert(wanted.begin(), lead, 0.0f);
  return true;
}

// The case's whole sound: the wanted signal, what happens to it on the way,
// noise, a receiver's filter; its parts kept for the told-timing receiver.
bool caseAudio(const AudioCase& c, const std::string& folder, CaseSound& sound, std::string& reason) {
  std::vector<float> wanted;
  if (!keyedSignal(c, c.text, c.pitch(), c.seed, folder, wanted, reason)) return false;
  const double power = keyDownPower(wanted, c.sampleRate);
  if (c.condition == Condition::NOISE_ALONE)
    wanted.resize(wanted.size() + static_cast<size_t>(kNoiseAloneSeconds * c.sampleRate), 0.0f);
  sound.keyed = wanted;
  if (c.condition == Condition::QSB) fadeSinusoidally(wanted, c.sampleRate, kQsbDepthDb, kQsbHz);
  if (c.condition == Condition::RAYLEIGH) fadeRayleigh(wanted, c.sampleRate, c.pitch(), kRayleighDopplerHz, c.seed);
  std::vector<float>& samples = sound.samples;
  samples.clear();
  if (c.condition == Condition::NEIGHBOUR) {
    if (!addNeighbour(c, folder, power, wanted, samples, reason)) return false;
    sound.keyed.insert(sound.keyed.begin(), wanted.size() - sound.keyed.size(), 0.0f);  // the neighbour's lead
  } else {
    samples = wanted;
  }
  sound.keyed.resize(samples.size(), 0.0f);
  sound.arriving = std::move(wanted);
  sound.arriving.resize(samples.size(), 0.0f);
  if (!c.clean()) addNoise(samples, c.sampleRate, power, c.snrDb, c.seed * 7919u);
  sound.noiseVariance = c.clean() ? 0 : power / std::pow(10.0, c.snrDb / 10) * (c.sampleRate / 2) / 2500;
  if (c.condition == Condition::CRASHES || c.crashes) addCrashes(samples, c.sampleRate, power, c.seed * 104729u);
  if (c.condition == Condition::SSB_FILTER) throughFilter(samples, c.sampleRate, kSsbLowHz, kSsbHighHz);
  if (c.condition == Condition::CW_FILTER)
    throughFilter(samples, c.sampleRate, c.pitch() - kCwFilterWidthHz / 2, c.pitch() + kCwFilterWidthHz / 2);
  // Inside full scale for the 16-bit file.
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  const float scale = peak > 0 ? 0.8f / peak : 1.0f;
  for (std::vector<float>* part : {&samples, &sound.keyed, &sound.arriving})
    for (float& s : *part) s *= scale;
  sound.noiseVariance *= scale * scale;
  return true;
}

// Blanks after the last character would each count as an error in the edit distance.
std::string withoutTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Row 20's speed is looked at at these shares of a file's length: over its
// second half, once the sender's speed has had time to show.
constexpr double kSpeedLooks[] = {0.5, 0.6, 0.7, 0.8, 0.9, 0.98};

// Row 20 as it stands at each look: F1 runs the abort routine between two
// steps, and reception goes on after it.
void lookAtStatusRow(SimPlatform& sim, int64_t lengthMicros, std::vector<std::string>& rows) {
  sim.console.abortKeyTrap(true);
  sim.console.setAbortRoutine([&sim, &rows] { rows.push_back(sim.console.screen().rowText(kReceiveStatusRow)); });
  const int64_t start = sim.clock.monotonicMicros();
  for (double share : kSpeedLooks)
    sim.console.keyAt(start + static_cast<int64_t>(share * static_cast<double>(lengthMicros)), extendedKey(scan::F1));
}

// The "NN WPM" at the end of row 20; 0 when it shows no speed.
float wpmShown(const std::string& row) {
  const size_t at = row.rfind(" WPM");
  if (at == std::string::npos) return 0;
  size_t from = at;
  while (from > 0 && std::isdigit(static_cast<unsigned char>(row[from - 1]))) --from;
  return from < at ? std::strtof(row.substr(from, at - from).c_str(), nullptr) : 0;
}

// The sound file read as TAVRIN_RX=FILE reads it: the file's own reader, the
// tone line over it, the receiver in keyboard mode's window.
AudioResult decodeFile(const AudioCase& c, const std::string& path, ReceiveDecoding decoding,
                       bool watchStatusRow = false) {
  AudioResult result;
  SimPlatform sim;
  Station station(sim.console, *sim.devices);
  station.receiveDecoding = decoding;
  station.config.speedWpm = c.stationWpm > 0 ? c.stationWpm : c.wpm;
  station.config.toneHz = c.operatorPitch();
  station.config.loopsPerSecond = kLoopsPerSecond;
  initPort(station);
  station.console.setTextWindow(21, 25);

  std::unique_ptr<SoundFileReplay> replay;
  std::string error;
  PlainFile file = PlainFile::open(path);
  if (!file.isOpen() || SoundFileReplay::open(sim.clock, path, file.release(), replay, error) != SoundFileResult::READ) {
    if (!file.problem().empty()) error = file.problem();
    result.skipped = "the sound file is refused: " + error;
    return result;
  }
  const int64_t lengthMicros = static_cast<int64_t>(replay->size() / replay->sampleRate() * 1e6);
  auto line = std::make_unique<ToneLine>(sim.clock, std::move(replay), station.config);
  // Where static crashes are, the operator switches the noise blanker in.
  line->setNoiseBlanker(c.condition == Condition::CRASHES || c.crashes);
  ToneLine& tone = *line;
  sim.devices->setReceiveLine(std::move(line));
  sim.console.keyAt(sim.clock.monotonicMicros() + lengthMicros + 200000, "q");
  std::vector<std::string> statusRows;
  if (watchStatusRow) lookAtStatusRow(sim, lengthMicros, statusRows);
  std::string transcript;
  receiveMorseWithTranscript(station, transcript);
  for (const std::string& row : statusRows) result.shownWpm.push_back(wpmShown(row));

  result.ran = true;
  result.received = withoutTrailingBlanks(transcript);
  size_t firstShown = result.received.find_first_not_of(' ');
  result.firstRight = firstShown != std::string::npos && !c.text.empty() && result.received[firstShown] == c.text[0];
  result.errors = editDistance(result.received, c.text);
  result.referenceLength = c.text.size();
  ReceiveFigures figures = tone.figures();
  result.shownPitch = figures.pitchHz;
  result.shownSnr = figures.snrDb;
  return result;
}

// Whether the told-timing receiver's figure stands beside a row: steady
// white noise, and fading, where it is told the gain too.
bool hasToldTimingLimit(const AudioCase& c) {
  return !c.clean() && (c.whiteNoise() || c.condition == Condition::RAYLEIGH || c.condition == Condition::QSB);
}

// One case with every reading: the default first, then the others; the
// told-timing receiver beside it, and a station set far from the sender's
// speed beside one set to it.
std::vector<AudioResult> runCase(const AudioCase& c, size_t index, const std::string& folder,
                                 const std::vector<ReceiveDecoding>& readings, bool watchStatusRow = false) {
  std::vector<AudioResult> results(readings.size());
  CaseSound sound;
  std::string reason;
  const std::string path = folder + "/case" + std::to_string(index) + ".wav";
  if (!caseAudio(c, folder, sound, reason) ||
      !writeWaveFile(path, sound.samples, static_cast<int>(c.sampleRate), reason)) {
    for (AudioResult& r : results) r.skipped = reason;
    return results;
  }
  double limit = -1;
  if (hasToldTimingLimit(c) && !c.text.empty())
    limit = 100.0 * editDistance(readWithToldTiming(sound, c.sampleRate, c.pitch(), c.wpm), c.text) / c.text.size();
  sound = {};
  for (size_t r = 0; r < readings.size(); ++r) results[r] = decodeFile(c, path, readings[r], watchStatusRow);
  results[0].limitCerPercent = limit;
  if (c.bandRow && c.stationWpm > 0) {
    AudioCase atOwnSpeed = c;
    atOwnSpeed.stationWpm = 0;
    results[0].ownSpeedCerPercent = decodeFile(atOwnSpeed, path, readings[0]).cerPercent();
  }
  ::unlink(path.c_str());
  return results;
}

// A sound file read as the bench reads its own, by a station set to the
// case's speed and pitch: what is copied, against --text when one is given.
int readSoundFile(const std::string& path, AudioCase c) {
  c.stationWpm = c.wpm;
  const AudioResult result = decodeFile(c, path, defaultDecoding());
  if (!result.ran) {
    std::fprintf(stderr, "tavrin-bench: cannot read %s: %s\n", path.c_str(), result.skipped.c_str());
    return 1;
  }
  std::printf("copied: %s\n", result.received.c_str());
  std::printf("read at %.0f Hz, SNR %.1f dB by a station set to %.0f WPM; %zu errors against the text (%.2f %%)\n",
              result.shownPitch, result.shownSnr, c.wpm, result.errors, result.cerPercent());
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: tavrin-bench audio [--chars N] [--threads N] [--program] [--speed-only] [--rows NAME]\n"
               "       tavrin-bench audio --write FILE [--text T] [--wpm N] [--snr DB] [--pitch HZ] [--seed N] "
               "[--rate HZ]\n"
               "                          [--keyer own|ebook2cw] [--fading qsb|rayleigh] [--neighbour DB]\n"
               "                          [--neighbour-hz HZ] [--hand] [--weight W] [--crashes] [--filter ssb|cw]\n"
               "       tavrin-bench audio --read FILE [--wpm N] [--text T]\n");
  return 2;
}

int writeSoundFile(const std::string& path, const AudioCase& c) {
  char folderTemplate[] = "/tmp/tavrin-bench-audio-XXXXXX";
  const char* folder = ::mkdtemp(folderTemplate);
  CaseSound sound;
  std::string error = folder ? "" : "no temporary folder";
  bool written = folder && caseAudio(c, folder, sound, error) &&
                 writeWaveFile(path, sound.samples, static_cast<int>(c.sampleRate), error);
  if (folder) std::filesystem::remove_all(folder);
  if (!written) {
    std::fprintf(stderr, "tavrin-bench: cannot write %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  std::printf("%s: \"%s\" at %.0f WPM, %.0f Hz, %s keying, %s, %s; play it with TAVRIN_RX=%s and F9 in keyboard "
              "mode%s\n",
              path.c_str(), c.text.c_str(), c.wpm, c.pitch(), keyingName(c.keying).c_str(), conditionName(c).c_str(),
              c.clean() ? "no noise" : (std::to_string(static_cast<int>(c.snrDb)) + " dB SNR").c_str(), path.c_str(),
              c.condition == Condition::NEIGHBOUR ? " (the sidetone on the wanted pitch)" : "");
  return 0;
}

// Row 20's speed against the sender's: every speed from 10 to 50 WPM, clean
// and in noise, keyed by ebook2cw and by the own generator, evenly, weighted
// and by hand, each file read with the default reading by a station set to
// the sender's speed and by one set to 20 WPM (the station's speed is the
// receiver's first guess of the sender's).
constexpr float kSpeedRowsStationWpm[] = {0, 20};  // the last line's speed_err_pct and speed_err_pct_set20

std::vector<AudioCase> speedCases() {
  struct Sending {
    Keying keying;
    Condition condition;
    float weight;
  };
  const Sending sendings[] = {{Keying::EXTERNAL, Condition::PLAIN, 1},
                              {Keying::OWN, Condition::PLAIN, 1},
                              {Keying::OWN, Condition::WEIGHTED, 0.7f},
                              {Keying::OWN, Condition::WEIGHTED, 1.3f},
                              {Keying::OWN, Condition::HAND, 1}};
  std::vector<AudioCase> cases;
  for (float station : kSpeedRowsStationWpm)
    for (const Sending& sending : sendings)
      for (float wpm : {10.0f, 15.0f, 25.0f, 35.0f, 50.0f})
        for (double snr : {kClean, 0.0, -6.0}) {
          AudioCase c{sending.keying, sending.condition, wpm, 48000, snr};
          c.weight = sending.weight;
          c.stationWpm = station;
          cases.push_back(c);
        }
  return cases;
}

// How far row 20's speed is from the sender's at the worst look, in percent
// (100 at a look where it shows none); -1 for a file that did not run.
double speedErrorPercent(const AudioCase& c, const AudioResult& result) {
  if (!result.ran) return -1;
  double worst = 0;
  for (float shown : result.shownWpm)
    worst = std::max(worst, shown > 0 ? 100.0 * std::fabs(shown - c.wpm) / c.wpm : 100.0);
  return result.shownWpm.empty() ? 100 : worst;
}

// The speed files, `threads` side by side, each with the default reading.
std::vector<AudioResult> runSpeedCases(std::vector<AudioCase>& cases, size_t chars, unsigned threads, bool external,
                                       const std::string& externalMissing) {
  std::vector<AudioResult> results(cases.size());
  char folderTemplate[] = "/tmp/tavrin-bench-speed-XXXXXX";
  const char* folder = ::mkdtemp(folderTemplate);
  if (!folder) {
    for (AudioResult& r : results) r.skipped = "no temporary folder";
    return results;
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    cases[i].seed = 700 + static_cast<uint32_t>(i);
    cases[i].text = qsoText(kTextSeed + 500 + static_cast<uint32_t>(i), chars);
  }
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < threads; ++w)
    workers.emplace_back([&, w] {
      for (size_t i = w; i < cases.size(); i += threads) {
        if (cases[i].keying == Keying::EXTERNAL && !external) results[i].skipped = externalMissing;
        else results[i] = runCase(cases[i], i, folder, {defaultDecoding()}, true)[0];
      }
    });
  for (std::thread& t : workers) t.join();
  std::filesystem::remove_all(folder);
  return results;
}

void printSpeedTable(const std::vector<AudioCase>& cases, const std::vector<AudioResult>& results, size_t chars) {
  std::printf("Row 20's speed: about %zu characters a file at 48 kHz, row 20 looked at %zu times over the second half;\n"
              "set_wpm = the station's speed, the receiver's first guess (sender: the sender's own); shown_wpm = at the "
              "last look;\nerr_pct = the worst look's distance from the sender's speed (100 where none is shown); "
              "cer_pct = the file's\n",
              chars, std::size(kSpeedLooks));
  std::printf("%-8s %-10s %4s %6s %7s %9s %8s %8s\n", "keying", "condition", "wpm", "snr_db", "set_wpm", "shown_wpm",
              "err_pct", "cer_pct");
  for (size_t i = 0; i < cases.size(); ++i) {
    const AudioCase& c = cases[i];
    std::printf("%-8s %-10s %4.0f %6s %7s ", keyingName(c.keying).c_str(), conditionName(c).c_str(), c.wpm,
                snrText(c).c_str(), c.stationWpm > 0 ? std::to_string(static_cast<int>(c.stationWpm)).c_str() : "sender");
    if (!results[i].ran) {
      std::printf("skipped: %s\n", results[i].skipped.c_str());
      continue;
    }
    const float last = results[i].shownWpm.empty() ? 0 : results[i].shownWpm.back();
    std::printf("%9.0f %8.1f %8.2f", last, speedErrorPercent(c, results[i]), results[i].cerPercent());
    std::printf("\n");
  }
}

// The worst speed error of the rows at `lowestSnr` and up read by a station
// set to `stationWpm` (0: the sender's speed); "na" when none ran.
std::string speedFigure(const std::vector<AudioCase>& cases, const std::vector<AudioResult>& results,
                        double lowestSnr, float stationWpm = 0) {
  double worst = -1;
  for (size_t i = 0; i < cases.size(); ++i)
    if (cases[i].snrDb >= lowestSnr && cases[i].stationWpm == stationWpm)
      worst = std::max(worst, speedErrorPercent(cases[i], results[i]));
  char text[16] = "na";
  if (worst >= 0) std::snprintf(text, sizeof text, "%.1f", worst);
  return text;
}

// What the rows of the real band's table are, and the columns beside the
// readings.
void printBandLegend() {
  std::printf("crashes = %.0f static crashes a second, %.0f to %.0f ms long, %.0f dB over the tone, in the white noise "
              "(read with TAVRIN_BLANKER=on); "
              "qrmNNhz = a neighbour NN Hz above;\n"
              "ssb-filter = heard through %.0f to %.0f Hz; cw-filter = through %.0f Hz round the pitch (the noise "
              "counted before the filter);\n"
              "noise = \"%s\" at +6 dB, then %.0f s of white noise alone, noise+crash = with crashes too: errors = "
              "characters printed that were not sent;\n"
              "limit_pct = the told-timing receiver on the same file (told each element's true start, end and "
              "strength; steady noise and fading only);\n"
              "printed_x = the length printed over the text's; set_wpm = the station's speed where it is not the "
              "sender's, own_wpm_pct = the same file read by a station set to the sender's\n",
              kCrashesPerSecond, kCrashShortestMs, kCrashLongestMs, kCrashOverToneDb, kSsbLowHz, kSsbHighHz,
              kCwFilterWidthHz, kNoiseAloneOver, kNoiseAloneSeconds);
}

void printCaseRow(const AudioCase& c, const std::vector<AudioResult>& results) {
  const AudioResult& main = results[0];
  std::printf("%-8s %-11s %4.0f %5.0f %6.0f %6s ", keyingName(c.keying).c_str(), conditionName(c).c_str(), c.wpm,
              c.pitch(), c.sampleRate, snrText(c).c_str());
  if (!main.ran) {
    std::printf("skipped: %s\n", main.skipped.c_str());
    return;
  }
  if (c.condition == Condition::NOISE_ALONE) {
    std::printf("%6zu %8s %5s %8.0f %8.1f", main.errors, "-", main.firstRight ? "yes" : "no", main.shownPitch,
                main.shownSnr);
    for (size_t r = 1; r < results.size(); ++r) std::printf(" %11zu", results[r].errors);
  } else {
    std::printf("%6zu %8.2f %5s %8.0f %8.1f", main.errors, main.cerPercent(), main.firstRight ? "yes" : "no",
                main.shownPitch, main.shownSnr);
    for (size_t r = 1; r < results.size(); ++r) std::printf(" %11.2f", results[r].cerPercent());
  }
  char limit[16] = "-", printed[16] = "-", set[16] = "-", own[16] = "-";
  if (main.limitCerPercent >= 0) std::snprintf(limit, sizeof limit, "%.2f", main.limitCerPercent);
  if (!c.text.empty()) std::snprintf(printed, sizeof printed, "%.2f", 1.0 * main.received.size() / c.text.size());
  if (c.stationWpm > 0) std::snprintf(set, sizeof set, "%.0f", c.stationWpm);
  if (main.ownSpeedCerPercent >= 0) std::snprintf(own, sizeof own, "%.2f", main.ownSpeedCerPercent);
  std::printf(" %9s %9s %7s %11s\n", limit, printed, set, own);
}

// The rows of one group: "band" (the real band's table), "main" (the rest),
// "far" (a station set far from the sender's speed), or those whose
// condition's name begins with `name`.
std::vector<AudioCase> rowsNamed(const std::vector<AudioCase>& cases, const std::string& name) {
  std::vector<AudioCase> chosen;
  for (const AudioCase& c : cases)
    if (name == "band"   ? c.bandRow
        : name == "main" ? !c.bandRow
        : name == "far"  ? c.stationWpm > 0
                         : conditionName(c).rfind(name, 0) == 0)
      chosen.push_back(c);
  return chosen;
}

// The real band's figures that are not a row's CER: the worst characters
// printed from noise alone, per ten minutes; the worst CER of a station set
// far from the sender's speed, at 0 dB.
struct BandFigures {
  std::string noiseCharacters = "na", farSpeed = "na";
};

BandFigures bandFigures(const std::vector<AudioCase>& cases, const std::vector<std::vector<AudioResult>>& results) {
  double noise = -1, far = -1;
  for (size_t i = 0; i < cases.size(); ++i) {
    const AudioCase& c = cases[i];
    const AudioResult& main = results[i][0];
    if (!main.ran || !c.bandRow) continue;
    if (c.condition == Condition::NOISE_ALONE)
      noise = std::max(noise, main.errors * 600.0 / kNoiseAloneSeconds);
    if (c.stationWpm > 0 && c.snrDb == 0) far = std::max(far, main.cerPercent());
  }
  BandFigures figures;
  char text[16];
  if (noise >= 0) std::snprintf(text, sizeof text, "%.0f", noise), figures.noiseCharacters = text;
  if (far >= 0) std::snprintf(text, sizeof text, "%.2f", far), figures.farSpeed = text;
  return figures;
}

}  // namespace

int runAudioBench(const std::vector<std::string>& args) {
  size_t chars = 600;
  unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
  std::string soundFile, readFile, rows;
  bool programOnly = false;
  bool speedOnly = false;
  AudioCase written{Keying::OWN, Condition::PLAIN, 20, 48000, kClean};
  written.seed = 1;
  written.text = "CQ CQ CQ DE W1AW W1AW K";
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option == "--hand") {
      written.condition = Condition::HAND;
      continue;
    }
    if (option == "--program") {
      programOnly = true;
      continue;
    }
    if (option == "--speed-only") {
      speedOnly = true;
      continue;
    }
    if (option == "--crashes" || option == "--noise-after") {
      if (option == "--crashes") written.crashes = true;
      else written.condition = Condition::NOISE_ALONE;
      continue;
    }
    if (i + 1 >= args.size()) return usage();
    const std::string value = args[++i];
    const char* number = value.c_str();
    if (option == "--chars") chars = std::strtoul(number, nullptr, 10);
    else if (option == "--threads") threads = std::max(1ul, std::strtoul(number, nullptr, 10));
    else if (option == "--write") soundFile = value;
    else if (option == "--read") readFile = value;
    else if (option == "--rows") rows = value;
    else if (option == "--filter" && (value == "ssb" || value == "cw"))
      written.condition = value == "ssb" ? Condition::SSB_FILTER : Condition::CW_FILTER;
    else if (option == "--neighbour-hz") written.neighbourOffsetHz = std::clamp(std::strtod(number, nullptr), 10.0, 1000.0);
    else if (option == "--text") written.text = value;
    else if (option == "--wpm") written.wpm = std::clamp(std::strtof(number, nullptr), 5.0f, 60.0f);
    else if (option == "--snr") written.snrDb = std::min(std::strtod(number, nullptr), kClean);
    else if (option == "--pitch") written.pitchHz = std::clamp(std::strtod(number, nullptr), 100.0, 3000.0);
    else if (option == "--seed") written.seed = static_cast<uint32_t>(std::strtoul(number, nullptr, 10));
    else if (option == "--rate") written.sampleRate = std::clamp(std::strtod(number, nullptr), 4000.0, 192000.0);
    else if (option == "--keyer" && (value == "own" || value == "ebook2cw"))
      written.keying = value == "own" ? Keying::OWN : Keying::EXTERNAL;
    else if (option == "--fading" && (value == "qsb" || value == "rayleigh"))
      written.condition = value == "qsb" ? Condition::QSB : Condition::RAYLEIGH;
    else if (option == "--neighbour")
      written.condition = Condition::NEIGHBOUR, written.neighbourDb = std::strtod(number, nullptr);
    else if (option == "--weight")
      written.condition = Condition::WEIGHTED, written.weight = std::clamp(std::strtof(number, nullptr), 0.5f, 1.5f);
    else return usage();
  }
  if (written.crashes && written.condition != Condition::NOISE_ALONE) written.condition = Condition::CRASHES;
  if (!soundFile.empty()) {
    for (char& ch : written.text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return writeSoundFile(soundFile, written);
  }
  if (!readFile.empty()) {
    for (char& ch : written.text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return readSoundFile(readFile, written);
  }
  if (programOnly) {
    printProgramFigures(measureProgram(48000), readingName(defaultDecoding()));
    return 0;
  }

  std::string externalMissing;
  const bool external = testing::externalKeyerPresent(externalMissing);
  // Rows of one group alone (--rows): no speed table, lag or costs then.
  std::vector<AudioCase> speedRows = rows.empty() ? speedCases() : std::vector<AudioCase>();
  auto speedStarted = std::chrono::steady_clock::now();
  const size_t speedChars = std::max<size_t>(chars / 2, 40);
  std::vector<AudioResult> speedResults = runSpeedCases(speedRows, speedChars, threads, external, externalMissing);
  const double speedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - speedStarted).count();
  if (speedOnly) {
    printSpeedTable(speedRows, speedResults, speedChars);
    std::printf("%zu files in %.1f s on %u threads\n", speedRows.size(), speedSeconds, threads);
    std::printf("audio: speed_err_pct=%s speed_err_pct_m6db=%s speed_err_pct_set20=%s\n",
                speedFigure(speedRows, speedResults, 0).c_str(), speedFigure(speedRows, speedResults, -6).c_str(),
                speedFigure(speedRows, speedResults, 0, 20).c_str());
    return 0;
  }
  std::vector<AudioCase> cases = benchCases();
  for (const AudioCase& c : bandCases()) cases.push_back(c);
  for (size_t i = 0; i < cases.size(); ++i) {
    cases[i].seed = 300 + static_cast<uint32_t>(i);
    // A text of its own for each file, so that first characters differ.
    if (cases[i].text.empty()) cases[i].text = qsoText(kTextSeed + static_cast<uint32_t>(i), chars);
  }
  if (!rows.empty()) cases = rowsNamed(cases, rows);
  std::vector<ReceiveDecoding> readings{defaultDecoding()};
  for (const Reading& r : kReadings)
    if (r.decoding != readings[0]) readings.push_back(r.decoding);

  char folderTemplate[] = "/tmp/tavrin-bench-audio-XXXXXX";
  const char* folder = ::mkdtemp(folderTemplate);
  if (!folder) {
    std::fprintf(stderr, "tavrin-bench: no temporary folder for the sound files\n");
    return 1;
  }
  std::vector<std::vector<AudioResult>> results(cases.size());
  auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < threads; ++w) {
    workers.emplace_back([&, w] {
      for (size_t i = w; i < cases.size(); i += threads) {
        if (cases[i].keying == Keying::EXTERNAL && !external) {
          results[i].assign(readings.size(), AudioResult());
          for (AudioResult& r : results[i]) r.skipped = externalMissing;
          continue;
        }
        results[i] = runCase(cases[i], i, folder, readings);
      }
    });
  }
  for (std::thread& t : workers) t.join();
  std::filesystem::remove_all(folder);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  std::printf("Reception from audio: about %zu characters a file, 5 ms edges, white noise;\n"
              "SNR = key-down tone power over noise power in 2500 Hz (before fading; under fading, at its peak or "
              "mean);\n"
              "keying: own = continuous phase, %.0f%% timing jitter, %.0f Hz; ebook2cw = its MP3, the sine restarted at "
              "each element, %.0f Hz;\n"
              "qsb = 0 to -%.0f dB at %.1f Hz; rayleigh = one path, %.1f Hz Doppler spread; qrm = a neighbour %.0f Hz "
              "above, sending from %.1f s before the wanted one to its end,\n"
              "the wanted one on the sidetone pitch; hand = %.0f%% of each mark and gap; elsewhere the pitch search "
              "starts from %.0f Hz.\n"
              "Every file written as WAV and read as TAVRIN_RX=FILE reads it; %s reading (the default for audio)",
              chars, kJitterUnits * 100, kOwnPitchHz, kExternalPitchHz, kQsbDepthDb, kQsbHz, kRayleighDopplerHz,
              kNeighbourOffsetHz, kNeighbourLeadSeconds, kHandJitter * 100, kSidetoneHz, readingName(readings[0]));
  for (size_t r = 1; r < readings.size(); ++r) std::printf(", %s beside it", readingName(readings[r]));
  std::printf("\n");
  printBandLegend();
  if (!external) std::printf("ebook2cw rows skipped: %s\n", externalMissing.c_str());
  std::printf("%-8s %-11s %4s %5s %6s %6s %6s %8s %5s %8s %8s", "keying", "condition", "wpm", "pitch", "rate", "snr_db",
              "errors", "cer_pct", "first", "shown_hz", "shown_db");
  for (size_t r = 1; r < readings.size(); ++r) std::printf(" %11s", (std::string(readingName(readings[r])) + "_pct").c_str());
  std::printf(" %9s %9s %7s %11s\n", "limit_pct", "printed_x", "set_wpm", "own_wpm_pct");
  for (size_t i = 0; i < cases.size(); ++i) printCaseRow(cases[i], results[i]);

  // A figure from the default reading's plain 48 kHz 25 WPM rows, or the
  // worst of the rows a condition names; "na" when none ran.
  auto figure = [&](auto&& matches) {
    double worst = -1;
    for (size_t i = 0; i < cases.size(); ++i)
      if (matches(cases[i]) && results[i][0].ran) worst = std::max(worst, results[i][0].cerPercent());
    char text[16] = "na";
    if (worst >= 0) std::snprintf(text, sizeof text, "%.2f", worst);
    return std::string(text);
  };
  auto plain = [](Keying keying, double snr) {
    return [=](const AudioCase& c) {
      return c.keying == keying && c.condition == Condition::PLAIN && c.wpm == 25 && c.pitchHz == 0 &&
             c.sampleRate == 48000 && c.snrDb == snr && !c.bandRow;
    };
  };
  auto at0dB = [](Condition condition) {
    return [=](const AudioCase& c) {
      return c.condition == condition && c.sampleRate == 48000 && c.snrDb == 0 && !c.bandRow;
    };
  };
  auto bothKeyings = [](double snr) {
    return [=](const AudioCase& c) {
      return c.condition == Condition::PLAIN && c.wpm == 25 && c.pitchHz == 0 && c.sampleRate == 48000 &&
             c.snrDb == snr && !c.bandRow;
    };
  };
  auto bandRows = [](Condition condition, double snr, double offsetHz = kNeighbourOffsetHz) {
    return [=](const AudioCase& c) {
      return c.bandRow && c.condition == condition && c.snrDb == snr && c.neighbourOffsetHz == offsetHz;
    };
  };
  // The told-timing receiver's worst on the rows a condition names.
  auto limitFigure = [&](auto&& matches) {
    double worst = -1;
    for (size_t i = 0; i < cases.size(); ++i)
      if (matches(cases[i]) && results[i][0].ran) worst = std::max(worst, results[i][0].limitCerPercent);
    char text[16] = "na";
    if (worst >= 0) std::snprintf(text, sizeof text, "%.2f", worst);
    return std::string(text);
  };
  const BandFigures band = bandFigures(cases, results);
  // The lowest SNR at 25 WPM from which on up every own-keyed 48 kHz file copies within 1 %.
  double snr1pct = 99;
  for (double snr : {10.0, 3.0, 0.0, -3.0, -6.0, -8.0, -10.0}) {
    std::string cer = figure(plain(Keying::OWN, snr));
    if (cer == "na" || std::strtod(cer.c_str(), nullptr) > 1.0) break;
    snr1pct = snr;
  }
  // The first character of the files at -3 dB and up; where a neighbour
  // sends first, what comes first is rightly the neighbour's.
  size_t firstCounted = 0, firstRight = 0;
  for (size_t i = 0; i < cases.size(); ++i)
    if (cases[i].snrDb >= -3 && cases[i].condition != Condition::NEIGHBOUR && !cases[i].bandRow && results[i][0].ran)
      ++firstCounted, firstRight += results[i][0].firstRight;
  for (size_t i = 0; i < cases.size(); ++i) {
    if (plain(Keying::EXTERNAL, -6)(cases[i]) && results[i][0].ran)
      std::printf("sent:             %s\nebook2cw -6 dB:   %s\n", cases[i].text.substr(0, 60).c_str(),
                  results[i][0].received.substr(0, 60).c_str());
  }
  std::printf("%zu files (each with %zu readings) in %.1f s on %u threads\n", cases.size(), readings.size(), seconds,
              threads);
  ProgramFigures program;
  double cpu48 = 0;
  if (rows.empty()) {
    printSpeedTable(speedRows, speedResults, speedChars);
    std::printf("%zu speed files in %.1f s on %u threads\n", speedRows.size(), speedSeconds, threads);
    cpu48 = printCosts(qsoText(kTextSeed, chars));
    program = measureProgram(48000);
    printProgramFigures(program, readingName(defaultDecoding()));
  } else {
    program.problem = "not run";
  }
  char programCpu[16] = "na", shownLag[16] = "na", listenCpu[16] = "na";
  if (program.problem.empty()) std::snprintf(programCpu, sizeof programCpu, "%.3f", program.cpuPercent);
  if (program.problem.empty()) std::snprintf(listenCpu, sizeof listenCpu, "%.3f", program.listenCpuPercent);
  if (program.problem.empty() && program.lagLetters)
    std::snprintf(shownLag, sizeof shownLag, "%.0f", program.lagMeanMs);
  std::printf("audio: cer_pct_p3db=%s cer_pct_m6db=%s cer_pct_m10db=%s snr_1pct_db=%.0f cer_pct_ext_m6db=%s "
              "cer_pct_ext_m10db=%s cer_pct_qsb_0db=%s cer_pct_rayleigh_0db=%s cer_pct_qrm_0db=%s "
              "cer_pct_hand_0db=%s first_char_pct=%.0f detector_cpu_pct=%.3f cpu_pct=%s shown_lag_ms=%s "
              "speed_err_pct=%s speed_err_pct_m6db=%s speed_err_pct_set20=%s listen_cpu_pct=%s "
              "cer_pct_rayleigh_p6db=%s cer_pct_crashes_p6db=%s cer_pct_nb60_0db=%s noise_chars_per_10min=%s "
              "cer_pct_far_speed=%s cer_pct_m8db=%s limit_cer_pct_m8db=%s limit_cer_pct_m10db=%s\n",
              figure(plain(Keying::OWN, 3)).c_str(), figure(plain(Keying::OWN, -6)).c_str(),
              figure(plain(Keying::OWN, -10)).c_str(), snr1pct, figure(plain(Keying::EXTERNAL, -6)).c_str(),
              figure(plain(Keying::EXTERNAL, -10)).c_str(), figure(at0dB(Condition::QSB)).c_str(),
              figure(at0dB(Condition::RAYLEIGH)).c_str(), figure(at0dB(Condition::NEIGHBOUR)).c_str(),
              figure(at0dB(Condition::HAND)).c_str(), firstCounted ? 100.0 * firstRight / firstCounted : 0.0, cpu48,
              programCpu, shownLag, speedFigure(speedRows, speedResults, 0).c_str(),
              speedFigure(speedRows, speedResults, -6).c_str(), speedFigure(speedRows, speedResults, 0, 20).c_str(), listenCpu,
              figure(bandRows(Condition::RAYLEIGH, 6)).c_str(), figure(bandRows(Condition::CRASHES, 6)).c_str(),
              figure(bandRows(Condition::NEIGHBOUR, 0, kCloseNeighbourOffsetHz)).c_str(), band.noiseCharacters.c_str(),
              band.farSpeed.c_str(), figure(bothKeyings(-8)).c_str(), limitFigure(bothKeyings(-8)).c_str(),
              limitFigure(bothKeyings(-10)).c_str());
  return 0;
}

}  // namespace tavrin::bench
