/*
 * Runs the skimmer without the screen: the words are parsed, the settings read and a source
 * opened, then audio is pumped through a Skimmer until the source ends or a signal arrives. The
 * Skimmer's callbacks hold references to the dial, the clock and the known calls, so skim creates
 * those first and they outlive it. Samples move in one loop on the calling thread, while the rig's
 * watch reports from its own, which is why the dial reading sits behind a mutex. Spot lines go to
 * standard output and, when serving, to the server; problems go to standard error.
 */
#include "app/skim_run.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "app/skim_settings.h"
#include "app/spot_settings.h"
#include "core/config.h"
#include "core/radio_source.h"
#include "core/station.h"
#include "cw/listen/skim/skimmer.h"
#include "log/known_calls.h"
#include "platform/audio_in/sound_file.h"
#include "platform/files/plain_file.h"
#include "platform/net/spot_server.h"
#include "platform/rig/hamlib_rig.h"
#include "platform/rig/rig_setting.h"
#include "platform/rig/rig_watch.h"
#include "platform/settings/setting_reading.h"
#include "platform/time/system_clock.h"
#ifdef TAVRIN_HAVE_PORTAUDIO
#include "platform/audio_in/audio_capture.h"
#endif

namespace tavrin {

namespace {

// The one thing the signal handler touches: volatile sig_atomic_t may be written in a handler
// while the loop in feed reads it. Nothing sets it back to 0.
volatile sig_atomic_t interrupted = 0;

void noteInterrupt(int) { interrupted = 1; }

struct SkimWords {
  std::string source;
  bool text = false;
};

// --skim SOURCE with --skim-text before or after it; false with the usage.
bool readWords(const std::vector<std::string>& arguments, SkimWords& words) {
  // A word other than the two options, a second --skim, or --skim with nothing after it gives
  // false.
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--skim-text") words.text = true;
    else if (arguments[i] == "--skim" && i + 1 < arguments.size() && words.source.empty()) words.source = arguments[++i];
    else return false;
  }
  return !words.source.empty();
}

// The station's call from cw.dat, for the spotter's place in each line.
std::string cwDatCall() {
  // A file that cannot be opened or read leaves config as constructed, and trailing blanks are
  // cut, so a call of blanks alone ends as TAVRIN.
  PlainFile file = PlainFile::open("cw.dat", 1 << 16);
  std::string text;
  StationConfig config;
  if (file.isOpen() && file.read(text, 1 << 16)) parseConfigText(text, config);
  std::string call = config.myCall;
  while (!call.empty() && call.back() == ' ') call.pop_back();
  return call.empty() ? "TAVRIN" : call;
}

std::unique_ptr<AudioSource> openSource(Clock& clock, const std::string& source, bool iq, int& channels,
                                        std::string& problem) {
  channels = 1;
  // rfind with position 0 tests for the prefix only; audio:USB leaves "USB" as the device name,
  // and plain audio passes an empty one.
  if (source == "audio" || source.rfind("audio:", 0) == 0) {
#ifdef TAVRIN_HAVE_PORTAUDIO
    std::unique_ptr<AudioCapture> capture =
        AudioCapture::open(clock, source == "audio" ? "" : source.substr(6), problem, iq ? 2 : 1);
    if (capture) channels = capture->channelsDelivered();
    return capture;
#else
    (void)iq;
    problem = "this build has no sound-card support (PortAudio was missing)";
    return nullptr;
#endif
  }
  PlainFile file = PlainFile::open(source);
  if (!file.isOpen() || file.empty()) {
    problem = file.isOpen() ? "is empty" : file.problem();
    return nullptr;
  }
  std::unique_ptr<SoundFileReplay> replay;
  if (SoundFileReplay::open(clock, source, file.release(), replay, problem) != SoundFileResult::READ) return nullptr;
  if (iq && replay->fileChannels() >= 2) replay->deliverChannels(2);
  channels = replay->channelsDelivered();
  return replay;
}

// The dial as TAVRIN_FREQ names it, when it does.
DialReading namedDial(const SettingValues& values, std::vector<std::string>& messages) {
  const NamedRadio named = nameRadio(values.band, values.frequency, messages);
  DialReading dial;
  // A frequency of 0 counts as not named. 7030000 Hz becomes a known dial of 7030.0 kHz.
  dial.known = named.frequencyHz > 0;
  dial.kHz = static_cast<double>(named.frequencyHz) / 1000;
  return dial;
}

// The sign of an audio offset on the dial in a rig's mode: the reversed and
// lower-sideband modes put a higher pitch lower on the band.
int offsetSignOfMode(const std::string& mode) {
  for (const char* lower : {"CWR", "LSB", "PKTLSB", "ECSSLSB", "RTTYR"})
    if (mode == lower) return -1;
  return 1;
}

// The dial: the rig's, as its watch reads it on a thread of its own
// (TAVRIN_RIG), else TAVRIN_FREQ's.
class SkimDial {
 public:
  SkimDial(const SettingValues& values, std::vector<std::string>& messages) {
    dial_ = namedDial(values, messages);
    if (values.rig.empty() || values.rig == "none") return;
    RigSetting rig;
    std::string message;
    if (!parseRigSetting(values.rig, rig, message)) {
      messages.push_back(message + "; the spots carry the pitch, not the dial");
      return;
    }
    // A usable rig setting drops the named dial: if it stayed, dial_.known would already be true
    // and waitForTheRig would return before the rig had answered.
    dial_ = DialReading{};
    auto link = std::make_shared<RigLink>(std::make_unique<HamlibRig>(rig));
    watch_ = std::make_unique<RigWatch>(link, [this](const RigReport& report) { heard(report); });
    // Started last, since heard may run on the other thread from here on and needs the mutex, the
    // condition and the reading already built.
    watch_->start();
  }
  DialReading now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dial_;
  }
  // A file goes by in moments: its spots wait for the rig's first answer,
  // a few seconds at most.
  void waitForTheRig() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait gives up the mutex while it sleeps, so heard can take it and store the answer.
    // Without a watch it returns at once; after the time limit the run goes on with the dial
    // unknown.
    if (watch_) answered_.wait_for(lock, std::chrono::seconds(kRigWaitSeconds), [this] { return dial_.known; });
  }

 private:
  static constexpr int kRigWaitSeconds = 5;
  void heard(const RigReport& report) {
    // A rig that stops answering leaves the last dial in place.
    if (!report.answering) return;
    std::lock_guard<std::mutex> lock(mutex_);
    dial_ = DialReading{true, static_cast<double>(report.answer.frequencyHz) / 1000,
                        offsetSignOfMode(report.answer.mode)};
    answered_.notify_all();
  }
  mutable std::mutex mutex_;
  std::condition_variable answered_;
  DialReading dial_;
  std::unique_ptr<RigWatch> watch_;  // last: stopped before the rest goes
};

KnownCalls knownCalls(const SkimSource& choice, std::vector<std::string>& messages) {
  KnownCalls known;
  std::string problem;
  if (!known.addLog("log.dat", problem)) messages.push_back("log.dat " + problem + "; its calls are not known to the skimmer");
  if (!choice.scpPath.empty() && !known.addList(choice.scpPath, problem))
    messages.push_back("TAVRIN_SCP: " + choice.scpPath + " " + problem + "; no list of calls is used");
  return known;
}

void printText(const ChannelText& text) {
  if (text.dialKnown) std::printf("%10.1f kHz  %s\n", text.frequencyKhz, text.text.c_str());
  else std::printf("%10.1f Hz   %s\n", static_cast<double>(text.pitchHz), text.text.c_str());
  // Flushed line by line, or a reader on a pipe would get the copy late, in blocks.
  std::fflush(stdout);
}

// Feeds the skimmer until the file ends or Ctrl-C.  A recording is taken
// as fast as it can be read; a live input as it comes.
void feed(Clock& clock, AudioSource& source, int channels, Skimmer& skimmer) {
  std::vector<float> samples;
  // Microseconds: each pass asks a recording for the next 0.2 s of its time.
  const int64_t step = 200000;
  int64_t until = clock.monotonicMicros();
  // Passes in a row without a frame. The 21st ends a recording, 4.2 s of its time after the last
  // audio; a pass with frames starts the count again.
  size_t idle = 0;
  while (!interrupted) {
    // For a recording, the time asked for runs ahead of the clock, so nothing waits; for a live
    // source it is the present moment.
    until = source.playsAhead() ? until + step : clock.monotonicMicros();
    samples.clear();
    source.takeSamples(samples, until);
    // Samples are interleaved: 9600 of them on two channels are 4800 frames.
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    if (frames) skimmer.process(samples.data(), frames), idle = 0;
    // A recording that delivers nothing for a while has ended.
    if (source.playsAhead() && !frames && ++idle > 20) break;
    // A live source is polled about every 20 ms, which also bounds how long a signal waits to be
    // noticed here.
    if (!source.playsAhead()) clock.sleepUntil(clock.monotonicMicros() + 20000);
  }
}

// With TAVRIN_SPOTS the spots are served as well; null without it or when
// its port cannot be had (told in `messages`).
std::unique_ptr<SpotServer> spotServer(const SpotSettings& spots, const std::string& spotter,
                                       std::vector<std::string>& messages) {
  if (!spots.serve) return nullptr;
  SpotServer::Options options;
  options.name = spotter + "-#";
  options.replayMicros = spots.lifetimeMicros;
  auto server = std::make_unique<SpotServer>(options);
  std::string problem;
  // A server that fails to start is destroyed on return, and the null result makes onSpot print
  // only.
  if (server->start(spots.address, problem)) return server;
  messages.push_back("TAVRIN_SPOTS: " + problem + "; the spots are not served");
  return nullptr;
}

SkimmerSettings skimmerSettings(const AudioSource& source, int channels, const SkimSource& choice,
                                const SkimDial& dial, Clock& clock, const KnownCalls& known) {
  SkimmerSettings settings;
  settings.sampleRate = source.sampleRate();
  settings.channels = channels;
  // Both the setting and a second delivered channel are needed.
  settings.iq = choice.iq && channels >= 2;
  settings.dial = [&dial] { return dial.now(); };
  // A file's spots are timed from the start of the run as if it played now.
  const int64_t startUtc = clock.utcMicros() / 1000000;
  const double rate = settings.sampleRate;
  const bool live = !source.playsAhead();
  // Sample 480000 at 48000 a second is stamped ten seconds after the start. The lambda copies the
  // start, rate and kind of source, but holds the clock by reference.
  settings.utcSeconds = [&clock, startUtc, rate, live](int64_t sample) {
    return live ? clock.utcMicros() / 1000000 : startUtc + static_cast<int64_t>(static_cast<double>(sample) / rate);
  };
  settings.knownCall = [&known](std::string_view call) { return known.contains(call); };
  return settings;
}

int skim(const SkimWords& words) {
  const SettingsRead read = readSettings(".");
  std::vector<std::string> messages = read.messages;
  const SkimSource choice = chooseSkimSource(read.values, messages);
  SkimDial dial(read.values, messages);
  const SpotSettings spots = chooseSpotSettings(read.values.spots, read.values.spotAge, read.values.skim, messages);
  const KnownCalls known = knownCalls(choice, messages);
  const std::string spotter = cwDatCall();
  SystemClock clock;
  std::string problem;
  int channels = 1;
  std::unique_ptr<AudioSource> source = openSource(clock, words.source, choice.iq, channels, problem);
  // The port is opened only once there is a source, so a run that cannot start never takes it.
  std::unique_ptr<SpotServer> server = source ? spotServer(spots, spotter, messages) : nullptr;
  // Comes after every chooser and the server have added their messages, and before they are
  // printed.
  placeFileSettings(read, messages);
  for (const std::string& message : messages) std::fprintf(stderr, "tavrin: %s\n", message.c_str());
  if (!source) {
    std::fprintf(stderr, "tavrin: --skim %s: %s\n", words.source.c_str(), problem.c_str());
    return 1;
  }
  if (source->playsAhead()) dial.waitForTheRig();
  auto onSpot = [&](const Spot& spot) {
    const std::string line = spotLine(spot, spotter);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (server) server->publish(line);
  };
  Skimmer skimmer(skimmerSettings(*source, channels, choice, dial, clock, known), onSpot,
                  words.text ? std::function<void(const ChannelText&)>(printText) : nullptr);
  // Until here Ctrl-C has its default action; from here it only sets the flag, and feed leaves its
  // loop at the next test.
  struct sigaction action {};
  action.sa_handler = noteInterrupt;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  feed(clock, *source, channels, skimmer);
  // Reached both at the end of a file and after a signal, so an interrupted run is finished too
  // and returns 0.
  skimmer.finish();
  return 0;
}

}  // namespace

std::optional<int> runSkimWords(const std::vector<std::string>& arguments) {
  bool asked = false;
  // Either word in any position claims the command line. --skim-text alone is therefore answered
  // with the usage and status 2, not passed on to the station.
  for (const std::string& word : arguments) asked = asked || word == "--skim" || word == "--skim-text";
  if (!asked) return std::nullopt;
  SkimWords words;
  if (!readWords(arguments, words)) {
    std::fprintf(stderr, "usage: tavrin --skim SOURCE [--skim-text]   (SOURCE: a sound file, audio or audio:NAME)\n");
    return 2;
  }
  return skim(words);
}

}  // namespace tavrin
