#include "program_reception.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

#include <unistd.h>

#include "audio_case.h"
#include "keyed_streams.h"
#include "terminal_program.h"
#include "core/config.h"
#include "cw/generate/signal_generator.h"
#include "cw/listen/decode/soft_decoder.h"
#include "platform/audio_in/sound_file.h"

namespace tavrin::bench {

namespace {

// Each letter's end in a keyed stream: where its last mark ends (a mark
// followed by a gap of two units or more, or the last mark), in seconds
// from the start of the sound.
std::vector<double> letterEnds(const std::vector<LineSegment>& stream, float wpm) {
  const double twoUnitsMicros = 2 * 1.2e6 / wpm;
  size_t lastMark = 0;
  for (size_t i = 0; i < stream.size(); ++i)
    if (stream[i].level) lastMark = i;
  std::vector<double> ends;
  double micros = 0;
  for (size_t i = 0; i <= lastMark && i < stream.size(); ++i) {
    micros += static_cast<double>(stream[i].durationMicros);
    if (stream[i].level && (i == lastMark || static_cast<double>(stream[i + 1].durationMicros) >= twoUnitsMicros))
      ends.push_back(micros / 1e6);
  }
  return ends;
}

// The characters shown in the receive window, blanks left out.
std::string shownLetters(const std::string& screen) {
  const size_t at = screen.find("RECEIVE:");
  std::string letters;
  if (at == std::string::npos) return letters;
  for (char ch : screen.substr(at + 8))
    if (ch != ' ' && ch != '\n') letters.push_back(ch);
  return letters;
}

// The pairs (shown, sent) of a longest common subsequence of the two: the
// letters read right, each with the one it was sent as.
std::vector<std::pair<size_t, size_t>> matchedLetters(const std::string& shown, const std::string& sent) {
  const size_t n = shown.size(), m = sent.size();
  std::vector<std::vector<int>> longest(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      longest[i][j] = shown[i] == sent[j] ? longest[i + 1][j + 1] + 1 : std::max(longest[i + 1][j], longest[i][j + 1]);
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t i = 0, j = 0; i < n && j < m;) {
    if (shown[i] == sent[j]) pairs.push_back({i++, j++});
    else if (longest[i + 1][j] >= longest[i][j + 1]) ++i;
    else ++j;
  }
  return pairs;
}


double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

constexpr float kProgramWpm = 25;
// The soft reading must wait for a letter's gap to be told from the gaps
// inside it; what an operator notices is how much later than that a letter comes.
double letterWaitMs() { return SoftDecoder::kLetterWaitUnits * 1200.0 / kProgramWpm; }
constexpr double kLateBeyondWaitMs = 100;
constexpr int kProgramRuns = 3;  // the CPU share is their median: a busy machine disturbs a run now and then

}  // namespace

// The program itself, on a pseudo-terminal, receiving a sound file with F9
// in keyboard mode, a few times: its share of one core (all its threads)
// while it copies, and how long after each letter ends in the sound it
// appears on the screen.
ProgramFigures measureProgram(double rate) {
  ProgramFigures figures;
  char folderTemplate[] = "/tmp/tavrin-bench-audio-XXXXXX";
  const char* made = ::mkdtemp(folderTemplate);
  if (!made) {
    figures.problem = "no temporary folder";
    return figures;
  }
  const std::filesystem::path folder = made;
  struct Cleanup {
    std::filesystem::path folder;
    ~Cleanup() {
      std::error_code error;
      std::filesystem::remove_all(folder, error);
    }
  } cleanup{folder};
  StationConfig config;
  config.myCall = "W1AW ";
  config.speedWpm = 25;
  config.loopsPerSecond = 1000000;  // one wait step per microsecond: no calibration
  {
    std::ofstream out(folder / "cw.dat", std::ios::binary);
    out << configFileText(config);
  }
  const double snr = 0;
  const float wpm = kProgramWpm;
  const std::string text = qsoText(kTextSeed, 40);
  const std::vector<LineSegment> stream = keyedStream(text, wpm, 17);
  std::vector<float> audio = keyedAudio(stream, rate, kOwnPitchHz, &snr, 17 * 7919u);
  figures.seconds = audio.size() / rate;
  const std::vector<double> ends = letterEnds(stream, wpm);
  std::string sent;
  for (char ch : text)
    if (ch != ' ') sent.push_back(ch);
  const std::string recording = (folder / "radio.wav").string();
  std::string error;
  if (!writeWaveFile(recording, audio, static_cast<int>(rate), error)) {
    figures.problem = error;
    return figures;
  }
  audio = {};
  if (ends.size() != sent.size()) {
    figures.problem = "the keyed letters do not match the text";
    return figures;
  }

  // One run: the program started in the folder and keyboard mode opened;
  // with F9 (its sound starts as reception opens the line) or listening
  // (its sound starts as keyboard mode opens).  Each letter shown is timed
  // against the moment F9 was typed.
  auto run = [&](bool listening, double& cpuPercent, std::string& shown, std::vector<int64_t>& shownMicros,
                 int64_t& soundStart) {
    TerminalProgram program;
    TerminalProgram::Options start;
    start.binary = programBesideBench();
    start.folder = folder.string();
    start.environment = {{"TAVRIN_RX", recording}, {"TAVRIN_TONE", "none"}, {"TAVRIN_PORT", "sim"},
                         {"TAVRIN_TRANSCRIPT", "none"}};
    if (listening) start.environment.push_back({"TAVRIN_LISTEN", "always"});
    if (!program.start(start, error)) return false;
    constexpr int64_t kScreenTimeoutMicros = 10000000;
    if (!program.waitForText("Working: NONE", kScreenTimeoutMicros)) {
      error = "the main menu did not appear";
      return false;
    }
    program.type("\rK2XYZ\r");
    if (!program.waitForText("<F4> Call K2XYZ", kScreenTimeoutMicros)) {
      error = "keyboard mode did not open";
      return false;
    }
    const int64_t cpuStart = program.cpuMicros();
    soundStart = monotonicMicrosNow();
    if (!listening) program.type("\x1b[20~");  // F9
    const int64_t end = soundStart + static_cast<int64_t>(figures.seconds * 1e6);
    while (monotonicMicrosNow() < end) {
      program.pump(20000);
      const int64_t now = monotonicMicrosNow();
      shown = shownLetters(program.screenText());
      while (shownMicros.size() < shown.size()) shownMicros.push_back(now);
    }
    const int64_t cpuEnd = program.cpuMicros();
    const int64_t wallEnd = monotonicMicrosNow();
    const std::string screen = program.screenText();
    program.finish();
    if (cpuStart < 0 || cpuEnd < 0) {
      error = "the program ended";
      return false;
    }
    cpuPercent = 100.0 * (cpuEnd - cpuStart) / static_cast<double>(wallEnd - soundStart);
    const size_t at = screen.find("RECEIVE:");
    if (at != std::string::npos) figures.received = screen.substr(at, screen.find('\n', at) - at);
    return true;
  };
  std::vector<double> lags;
  for (int runs = 0; runs < kProgramRuns; ++runs) {
    double cpu = 0;
    std::string shown;
    std::vector<int64_t> shownMicros;  // when each shown letter appeared
    int64_t soundStart = 0;
    if (!run(false, cpu, shown, shownMicros, soundStart)) {
      figures.problem = error;
      return figures;
    }
    figures.cpuPercents.push_back(cpu);
    for (auto [shownAt, sentAt] : matchedLetters(shown, sent))
      lags.push_back(static_cast<double>(shownMicros[shownAt] - soundStart) / 1000 - ends[sentAt] * 1000);
    std::string received = figures.received;
    shown.clear();
    shownMicros.clear();
    if (!run(true, cpu, shown, shownMicros, soundStart)) {
      figures.problem = error;
      return figures;
    }
    figures.received = received;
    figures.listenCpuPercents.push_back(cpu);
  }
  figures.cpuPercent = median(figures.cpuPercents);
  figures.listenCpuPercent = median(figures.listenCpuPercents);
  figures.lagLetters = lags.size();
  for (double lag : lags) {
    figures.lagMeanMs += lag / static_cast<double>(lags.size());
    figures.lagMaxMs = std::max(figures.lagMaxMs, lag);
    figures.lateLetters += lag > letterWaitMs() + kLateBeyondWaitMs;
  }
  return figures;
}

void printProgramFigures(const ProgramFigures& program, const char* readingName) {
  if (!program.problem.empty()) {
    std::printf("the program receiving a 48 kHz file: not measured: %s\n", program.problem.c_str());
    return;
  }
  std::printf("the program receiving a 48 kHz file for %.0f s (F9, keyboard mode): %.2f %% of one core, the median of",
              program.seconds, program.cpuPercent);
  for (double cpu : program.cpuPercents) std::printf(" %.2f", cpu);
  std::printf("; %s\n", program.received.c_str());
  std::printf("the program listening while typing to the same file (TAVRIN_LISTEN=always, no F9): %.2f %% of one "
              "core, the median of",
              program.listenCpuPercent);
  for (double cpu : program.listenCpuPercents) std::printf(" %.2f", cpu);
  std::printf("\n");
  if (program.lagLetters)
    std::printf("shown text behind the audio (%s reading, %.0f WPM, 0 dB, %zu letters read right): mean %.0f ms, "
                "max %.0f ms from a letter's last element ending to the letter on the screen; beyond the wait for "
                "the letter gap (%.1f dots, %.0f ms): mean %.0f ms, max %.0f ms, %zu letters over %.0f ms\n",
                readingName, kProgramWpm, program.lagLetters, program.lagMeanMs, program.lagMaxMs,
                SoftDecoder::kLetterWaitUnits, letterWaitMs(), program.lagMeanMs - letterWaitMs(),
                program.lagMaxMs - letterWaitMs(), program.lateLetters, kLateBeyondWaitMs);
  else
    std::printf("shown text behind the audio: not measured: no letter read right\n");
}

}  // namespace tavrin::bench
