// Tavrin: a keyboard-driven Morse station.  Started in a station folder
// holding cw.dat, log.dat, temp.dat and cwhelp.dat.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/screen_flow.h"
#include "app/skim_run.h"
#include "app/startup.h"
#include "app/skim_settings.h"
#include "app/spot_settings.h"
#include "app/station_radio.h"
#include "app/station_skimmer.h"
#include "app/station_spots.h"
#include "core/key_reader.h"
#include "core/station.h"
#include "core/transcript_file.h"
#include "core/word_wrap.h"
#include "cw/listen/decode/decoding_choice.h"
#include "cw/send/keying.h"
#include "cw/listen/reception/listen_choice.h"
#include "cw/send/spacing_choice.h"
#include "cw/listen/front/tone_line.h"
#include "log/capture.h"
#include "platform/setup/backend_selection.h"
#include "platform/settings/setting_reading.h"
#include "platform/ports/devices.h"
#include "platform/setup/exit_guard.h"
#include "platform/setup/key_guard.h"
#include "platform/time/realtime.h"
#include "platform/time/system_clock.h"
#include "platform/terminal/terminal_console.h"

namespace {

std::filesystem::path installedHelpFile(const char* argv0) {
  // Beside the program first (a build tree or a folder copy), then the install prefix.
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = argv0;
  for (const std::filesystem::path& candidate :
       {self.parent_path() / "cwhelp.dat", self.parent_path() / "../share/tavrin/cwhelp.dat",
        std::filesystem::path(TAVRIN_SHARE_DIR) / "cwhelp.dat"}) {
    if (std::filesystem::exists(candidate, ec)) return candidate;
  }
  return std::filesystem::path(TAVRIN_SHARE_DIR) / "cwhelp.dat";
}

// The settings the station itself holds for the run, each checked by its chooser.
void chooseStationSettings(tavrin::Station& station, const tavrin::SettingValues& values,
                           std::vector<std::string>& messages) {
  if (std::string told = tavrin::chooseTranscript(station, values.transcript.c_str()); !told.empty())
    messages.push_back(told);
  // A closed terminal ends the program by its signal: the over being copied is written still.
  tavrin::keepTranscriptForSignals(&station.transcript);
  tavrin::setLastWriteOnEndingSignal(tavrin::writeTranscriptInSignalHandler);
  station.receiveDecoding = tavrin::chooseReceiveDecoding(values.decode, messages);
  station.listen = tavrin::chooseListening(values.listen, values.listenHang,
                                           station.devices.receiveLine() != nullptr, messages);
  station.listen.onThread = true;  // the real program decodes beside the keying, never in its way
  station.spacing = tavrin::chooseSpacing(values.spacing, messages);
}

}  // namespace

int main(int argc, char** argv) {
  // This program started as the key guard of another (key_guard.h).
  if (argc == 3 && std::strcmp(argv[1], tavrin::kKeyGuardWord) == 0) return tavrin::runKeyGuard(argv[2]);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // The skimmer without the screen: spot lines on standard output.
  if (std::optional<int> status = tavrin::runSkimWords(arguments)) return *status;
  if (std::optional<tavrin::CommandLineAnswer> answer = tavrin::answerCommandLine(arguments)) {
    std::fputs(answer->output.c_str(), stdout);
    std::fputs(answer->error.c_str(), stderr);
    return answer->status;
  }

  // Key edges on time even on a busy machine, where the system allows it.
  tavrin::enableRealtimeTiming();

  // Every setting, read once: the environment over the station's tavrin.conf.
  tavrin::SettingsRead settings = tavrin::readSettings(".");
  const tavrin::SettingValues& values = settings.values;
  tavrin::SystemClock clock;
  tavrin::BackendChoice backends = tavrin::chooseBackends(clock, values);
  tavrin::Devices devices(clock, std::move(backends.port), std::move(backends.tone));
  if (backends.ptt) devices.setPtt(std::move(backends.ptt), backends.pttTiming);
  else if (backends.pttDataMask) devices.setPttDataPin(backends.pttDataMask, backends.pttTiming);
  if (const std::string& trace = values.portTrace; !trace.empty()) {
    if (!devices.openPortTrace(trace)) {
      // A FIFO is written only while a program reads it (ENXIO otherwise).
      std::string why = errno == ENXIO ? "a FIFO that no program reads" : std::strerror(errno);
      backends.messages.push_back("TAVRIN_PORT_TRACE: cannot write " + trace + " (" + why + ")");
    }
  }

  tavrin::TerminalConsole console(clock);
  // Guarded before the terminal is taken over, so that no signal finds the
  // port unguarded; the terminal part waits until the console has started.
  tavrin::installExitGuard(devices, console);
  // And from outside, for what no handler sees (kill -9): the key guard.
  std::string guardProblem;
  tavrin::KeyGuardPlan guardPlan = tavrin::keyGuardPlan(devices, backends.pttThroughRig ? &backends.rigSetting : nullptr);
  if (tavrin::keyGuardHasWork(guardPlan) && !tavrin::startKeyGuard(devices, guardPlan, guardProblem))
    backends.messages.push_back("Key guard: " + guardProblem + ": should the program be killed, the key and PTT stay as they are");
  tavrin::guardRealtimeCpuLimit();
  for (const std::string& line : tavrin::unknownWordLines(arguments)) backends.messages.push_back(line);
  std::string error;
  if (!console.start(error)) {
    std::fprintf(stderr, "tavrin: %s\n", error.c_str());
    return 1;
  }
  // The sound card opens meanwhile; the first screen does not wait for it.
  if (backends.openingTone) backends.openingTone->beginOpening();

  tavrin::Station station(console, devices);
  station.settings = values;
  station.noReceiveLine = backends.noReceiveLine;
  // Audio from the radio (or a sound file) drives the receive line through the tone detector.
  tavrin::ToneLine* toneLine = nullptr;
  if (backends.audio) {
    auto line = std::make_unique<tavrin::ToneLine>(clock, std::move(backends.audio), station.config);
    toneLine = line.get();
    line->setNoiseBlanker(values.blanker == "on");
    if (values.blanker != "on" && values.blanker != "off" && !values.blanker.empty())
      backends.messages.push_back("TAVRIN_BLANKER=" + values.blanker + ": not on or off; off this run");
    devices.setReceiveLine(std::move(line));
    station.tuneReception = [toneLine](float pitchHz) { toneLine->lookAt(pitchHz); };
  }
  station.installedHelpFile = installedHelpFile(argv[0]);
  station.timer.adaptSpinMargin(tavrin::kKeyingSpinMicros);
  chooseStationSettings(station, values, backends.messages);
  tavrin::StationRadio radio(station, backends.rig, values.band, values.frequency, backends.messages);
  radio.start();
  const tavrin::SpotSettings spotSettings =
      tavrin::chooseSpotSettings(values.spots, values.spotAge, values.skim, backends.messages);
  tavrin::StationSpots stationSpots(station, spotSettings);
  // After the spots it hands its spots to, so that it ends first.
  tavrin::StationSkimmer skimmer(station, toneLine, spotSettings,
                                 tavrin::chooseSkimSource(values, backends.messages).scpPath);
  // What the file said wrong comes first; a value it gave that is refused
  // is told with its line.
  tavrin::placeFileSettings(settings, backends.messages);
  backends.messages.insert(backends.messages.begin(), settings.messages.begin(), settings.messages.end());
  int status = 0;
  try {
    if (!backends.messages.empty()) {
      // Device problems are told before the first screen, until a key is pressed.
      console.setDisplayMode(tavrin::DisplayMode::TEXT);
      // Each at word boundaries within the row: a row written to its last
      // column goes on below by itself.
      for (const std::string& message : backends.messages)
        for (const std::string& row : tavrin::wrapWords(message, tavrin::kColumns - 1)) console.writeText(row, true);
      console.writeText("", true);
      console.writeText("Press any key to go on...", true);
      tavrin::waitForRawKey(station);
    }
    tavrin::startUp(station, arguments);
    stationSpots.start();  // after start-up: the spot lines name the station's call
    skimmer.begin();
    tavrin::runScreens(station, tavrin::Screen::START_OPERATING);
  } catch (const std::exception& e) {
    error = e.what();
    status = 1;
  }
  tavrin::releaseOnExit();
  console.stop();
  // Edits a full disk kept from the files go with the program: the operator
  // sees them once more, to enter again.
  for (const tavrin::LogRecord& edit : tavrin::unwrittenEdits(station))
    std::fprintf(stderr, "tavrin: not written (the disk was full), still pending as it was: %s %s %s %s %s %s %s %s\n",
                 edit.call.c_str(), edit.name.c_str(), edit.city.c_str(), edit.state.c_str(), edit.date.c_str(),
                 edit.time.c_str(), edit.report.c_str(), edit.notes.c_str());
  // The sound libraries keep stderr quiet while they probe.
  if (backends.openingTone) backends.openingTone->waitUntilOpen();
  if (status) std::fprintf(stderr, "tavrin: %s\n", error.c_str());
  return status;
}
