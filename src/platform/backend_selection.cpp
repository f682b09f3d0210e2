/*
 * Builds the port backend first and the tone backend second, with the operator's messages from
 * both gathered in one list in that order. A real port that cannot be had comes back null, and the
 * simulated port fills the gap, so the receive timing file is looked at only when the simulated
 * port is in use. The tone helpers settle their own fallback and hand back a silent backend
 * instead of null. Settings are read from the environment at the time of the call and are matched
 * exactly, upper and lower case apart.
 */
#include "platform/backend_selection.h"

#include <cstdlib>

#include "platform/parport_port.h"
#include "platform/pcspkr_tone.h"
#include "platform/serial_port.h"
#include "platform/silent_tone.h"
#include "platform/simulated_port.h"
#include "platform/system_calls.h"
#ifdef TAVRIN_HAVE_PORTAUDIO
#include "platform/audio_tone.h"
#endif

namespace tavrin {

namespace {

// Follows the message that gives the reason, so the operator learns both what failed and what it
// means for this run.
constexpr const char* kSilentSidetone = "The sidetone is silent this run.";

// An unset variable and one set to nothing both come back as "", so callers treat them alike. The
// null check has to stay: a std::string must not be built from a null pointer.
std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A text shorter than the prefix is no special case: compare() takes only the characters there
// are, so "par" against "parport:" is simply unequal.
bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::unique_ptr<PortBackend> simulatedPort(Clock& clock, std::vector<std::string>& messages) {
  auto port = std::make_unique<SimulatedPort>(clock);
  if (std::string rx = environmentValue("TAVRIN_RX"); !rx.empty()) {
    std::vector<LineSegment> segments;
    std::string error;
    // The script goes in only when the load reports success. A failure costs one message, and the
    // port is still returned, without a script.
    if (SimulatedPort::loadReceiveFile(rx, segments, error)) port->setReceiveScript(std::move(segments));
    else messages.push_back(error);
  }
  return port;
}

// The real keying port TAVRIN_PORT names, or null with the messages that say why not.
std::unique_ptr<PortBackend> hardwarePort(const std::string& setting, std::vector<std::string>& messages) {
  SystemCalls& calls = realSystemCalls();
  std::string message;
  // The bare word must match whole. This form is given the message list itself, while the named
  // form below fills a single message that is appended only when no port came back.
  if (setting == "parport") return ParportPort::openAll(calls, messages);
  if (startsWith(setting, "parport:")) {
    // The prefix is 8 characters long, so "parport:/dev/parport0" leaves "/dev/parport0".
    auto port = ParportPort::openNamed(calls, setting.substr(8), message);
    if (!port) messages.push_back(message);
    return port;
  }
  if (startsWith(setting, "serial:")) {
    SerialSettings settings;
    // With the 7 characters of "serial:" cut off, "serial:/dev/ttyUSB0:rts" hands
    // "/dev/ttyUSB0:rts" to the parser. No device is opened when the parser refuses it.
    if (!parseSerialSettings(setting.substr(7), settings, message)) {
      messages.push_back(message);
      return nullptr;
    }
    auto port = SerialPort::open(calls, settings, message);
    if (!port) messages.push_back(message);
    return port;
  }
  // An empty setting and "sim" never get this far, as chooseBackends() keeps them back.
  messages.push_back("TAVRIN_PORT=" + setting +
                     ": not a keying port (sim, parport, parport:/dev/parport0 or serial:/dev/ttyUSB0)");
  return nullptr;
}

// `asked` decides only whether a failure is reported, not what is returned: the default setting
// and "audio" make the same attempt.
std::unique_ptr<ToneBackend> soundCard(bool asked, std::vector<std::string>& messages) {
  std::string reason;
#ifdef TAVRIN_HAVE_PORTAUDIO
  if (auto tone = AudioTone::open(reason)) return tone;
#else
  reason = "this build has no sound-card support (PortAudio was missing)";
#endif
  // Without a sound card the sidetone is silent; only an explicit request is told.
  if (asked) {
    messages.push_back("TAVRIN_TONE=audio: " + reason);
    messages.push_back(kSilentSidetone);
  }
  return std::make_unique<SilentTone>();
}

std::unique_ptr<ToneBackend> chooseTone(std::vector<std::string>& messages) {
  std::string setting = environmentValue("TAVRIN_TONE");
  if (setting.empty()) return soundCard(false, messages);
  if (setting == "audio") return soundCard(true, messages);
  if (setting == "none") return std::make_unique<SilentTone>();
  if (setting == "pcspkr" || startsWith(setting, "pcspkr:")) {
    // "pcspkr:/dev/input/event3" gives "/dev/input/event3"; the word alone takes the default
    // device.
    std::string path = setting == "pcspkr" ? PcSpeakerTone::kDefaultDevice : setting.substr(7);
    std::string message;
    if (auto tone = PcSpeakerTone::open(realSystemCalls(), path, message)) return tone;
    messages.push_back(message);
    messages.push_back(kSilentSidetone);
    return std::make_unique<SilentTone>();
  }
  messages.push_back("TAVRIN_TONE=" + setting + ": not a sidetone (audio, pcspkr or none)");
  messages.push_back(kSilentSidetone);
  return std::make_unique<SilentTone>();
}

}  // namespace

BackendChoice chooseBackends(Clock& clock) {
  BackendChoice choice;
  std::string portSetting = environmentValue("TAVRIN_PORT");
  if (!portSetting.empty() && portSetting != "sim") {
    choice.port = hardwarePort(portSetting, choice.messages);
    if (!choice.port)
      choice.messages.push_back("The simulated port is used instead: the transmitter is not keyed this run.");
  }
  // Covers both ways here: no real port was asked for, or the one asked for failed and its reasons
  // are already in the list.
  if (!choice.port) choice.port = simulatedPort(clock, choice.messages);
  choice.tone = chooseTone(choice.messages);
  return choice;
}

// This text is kept by hand: a setting added to or dropped from the parsing above must be changed
// here too.
std::string environmentHelp() {
  return "  TAVRIN_PORT        keying port: sim (default, no hardware);\n"
         "                     parport (the parallel port at the configured address);\n"
         "                     parport:/dev/parport0 (that port, whatever the address);\n"
         "                     serial:/dev/ttyUSB0[:rts][:cts|:dsr|:dcd] (key on DTR or RTS,\n"
         "                     receive on CTS, DSR or DCD)\n"
         "  TAVRIN_TONE        sidetone: audio (default; silent when no sound device opens),\n"
         "                     pcspkr[:/dev/input/eventN] (PC speaker), none\n"
         "  TAVRIN_PORT_TRACE  file that receives one line per port write (emptied at start)\n"
         "  TAVRIN_TRANSCRIPT  file that receives what is keyed and decoded, a line per\n"
         "                     transmission or reception (default transcript.txt in the\n"
         "                     station folder; none for no transcript)\n"
         "  TAVRIN_RX          timing file (\"<level> <milliseconds>\" lines) for the receive\n"
         "                     line of the simulated port\n";
}

}  // namespace tavrin
