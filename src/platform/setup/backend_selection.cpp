/*
 * Turns the text of the settings into the objects the program keys, listens and sounds through,
 * with a message for the operator where a choice cannot be met. chooseBackends fixes the order:
 * the rig comes first because PTT may go through it, then the keying port, because PTT may share
 * its device or its pins. Only when PTT is settled is the simulated port put in for a missing one,
 * and only then can a receive file be handed to it. The helpers report by adding to the messages
 * and returning null or false, and chooseBackends picks the fallback for port and PTT.
 */
#include "platform/setup/backend_selection.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/ports/parport_port.h"
#include "platform/sidetone/pcspkr_tone.h"
#include "platform/audio_in/sound_file.h"
#include "platform/ports/serial_port.h"
#include "platform/ports/serial_ptt.h"
#include "platform/rig/hamlib_rig.h"
#include "platform/rig/rig_ptt.h"
#include "platform/rig/rig_setting.h"
#include "platform/sidetone/silent_tone.h"
#include "platform/ports/simulated_port.h"
#include "platform/files/plain_file.h"
#include "platform/files/system_calls.h"
#ifdef TAVRIN_HAVE_PORTAUDIO
#include "platform/audio_in/audio_capture.h"
#include "platform/sidetone/audio_tone.h"
#include "platform/sidetone/deferred_tone.h"
#endif

namespace tavrin {

namespace {

constexpr const char* kSilentSidetone = "The sidetone is silent this run.";

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

constexpr const char* kSimulatedLine = "; the simulated receive line is used";

std::unique_ptr<AudioSource> soundCardInput(Clock& clock, const std::string& setting,
                                            std::vector<std::string>& messages) {
  std::string reason;
#ifdef TAVRIN_HAVE_PORTAUDIO
  // The caller passes "audio" or something that starts with "audio:". The plain word is handled
  // apart because it is shorter than the six characters cut off, and substr would throw;
  // "audio:pulse" gives "pulse", and an empty name stands for the default input.
  std::string device = setting == "audio" ? "" : setting.substr(6);
  if (auto capture = AudioCapture::open(clock, device, reason)) return capture;
#else
  (void)clock;
  reason = "this build has no sound-card support (PortAudio was missing)";
#endif
  messages.push_back("TAVRIN_RX=" + setting + ": " + reason + kSimulatedLine);
  return nullptr;
}

// TAVRIN_RX names a file: a sound file (by what libsndfile finds in it) or a
// timing file of "<level> <milliseconds>" lines for the simulated port.  It
// is looked at before it is read: a FIFO, a device or a folder is told and
// never waited on.
void receiveFile(const std::string& path, Clock& clock, SimulatedPort* port, BackendChoice& choice) {
  // The file stays open through both attempts, so the sound reader and the timing reader look at
  // the same file even if the path is replaced meanwhile.
  PlainFile file = PlainFile::open(path);
  if (!file.isOpen() || file.empty()) {
    choice.messages.push_back("TAVRIN_RX: " + path + " " + (file.isOpen() ? "is empty" : file.problem()) +
                              kSimulatedLine);
    return;
  }
  std::unique_ptr<SoundFileReplay> replay;
  std::string soundError;
  // The sound reader gets a duplicate descriptor, which leaves the one in `file` for the timing
  // reader. Only NOT_SOUND goes on to the timing lines; a sound file that cannot be used ends here
  // with its own reason.
  switch (SoundFileReplay::open(clock, path, ::dup(file.fd()), replay, soundError)) {
    case SoundFileResult::READ:
      choice.audio = std::move(replay);
      return;
    case SoundFileResult::UNUSABLE:
      choice.messages.push_back("TAVRIN_RX: " + path + ": " + soundError + kSimulatedLine);
      return;
    case SoundFileResult::NOT_SOUND:
      break;
  }
  std::vector<LineSegment> segments;
  std::string timingError;
  // The duplicate shared the reading position: back to the start for the timing lines.
  if (::lseek(file.fd(), 0, SEEK_SET) != 0) timingError = "cannot go back to its start";
  else if (SimulatedPort::loadReceiveFile(file, path, segments, timingError)) {
    if (port) port->setReceiveScript(std::move(segments));
    choice.noReceiveLine = false;
    return;
  }
  // Say why it is neither: the timing reader names the file and the line.
  const std::string prefix = "TAVRIN_RX: " + path + " ";
  // The message below begins with the same words, so they are cut from the timing error to keep
  // the path from being named twice. The search at position 0 matches only a beginning, and an
  // error without the prefix stays whole.
  if (timingError.rfind(prefix, 0) == 0) timingError = timingError.substr(prefix.size());
  choice.messages.push_back("TAVRIN_RX: " + path + " is neither a sound file (" + soundError +
                            ") nor a timing file (" + timingError + ")" + kSimulatedLine);
}

// `port` is null when a hardware port does the keying. A sound card that does not open leaves
// choice.audio null, and the caller then keeps the port's own receive line.
void chooseReceiveSource(Clock& clock, const std::string& rx, SimulatedPort* port, BackendChoice& choice) {
  if (rx.empty()) return;
  if (rx == "audio" || startsWith(rx, "audio:")) choice.audio = soundCardInput(clock, rx, choice.messages);
  else receiveFile(rx, clock, port, choice);
}

// True, with the line that says so, when a device setting names something
// else: a FIFO, a socket, a plain file or a folder is never opened as one.
bool notADevice(const std::string& variable, const std::string& path, std::vector<std::string>& messages) {
  // An empty problem means that the path is a device. Callers run this before they open the path,
  // and add no message of their own when it returns true.
  std::string problem = notDeviceProblem(path);
  if (problem.empty()) return false;
  messages.push_back(variable + ": " + path + " " + problem);
  return true;
}

// The real keying port TAVRIN_PORT names, or null with the messages that say why not.
std::unique_ptr<PortBackend> hardwarePort(const std::string& setting, std::vector<std::string>& messages) {
  SystemCalls& calls = realSystemCalls();
  std::string message;
  // The bare word has its own opener, which writes to the list of messages directly; the named
  // ports below give back a single message, added here when the port is null.
  if (setting == "parport") return ParportPort::openAll(calls, messages);
  if (startsWith(setting, "parport:")) {
    if (notADevice("TAVRIN_PORT", setting.substr(8), messages)) return nullptr;
    auto port = ParportPort::openNamed(calls, setting.substr(8), message);
    if (!port) messages.push_back(message);
    return port;
  }
  if (startsWith(setting, "serial:")) {
    SerialSettings settings;
    // The text is parsed before the device is looked at, because the path is only known once
    // options such as ":rts" or ":cts" are split from it.
    if (!parseSerialSettings(setting.substr(7), settings, message)) {
      messages.push_back(message);
      return nullptr;
    }
    if (notADevice("TAVRIN_PORT", settings.path, messages)) return nullptr;
    auto port = SerialPort::open(calls, settings, message);
    if (!port) messages.push_back(message);
    return port;
  }
  messages.push_back("TAVRIN_PORT=" + setting +
                     ": not a keying port (sim, parport, parport:/dev/parport0 or serial:/dev/ttyUSB0)");
  return nullptr;
}

// `asked` tells an explicit "audio" from an unset setting: both try the sound card, but only the
// first has its failure told.
std::unique_ptr<ToneBackend> soundCard(bool asked, BackendChoice& choice) {
#ifdef TAVRIN_HAVE_PORTAUDIO
  // Opened on a thread of its own: the first screen does not wait for the
  // sound systems to be probed.  Without a sound card the sidetone is
  // silent; only an explicit request is told, as a report once it is known.
  auto tone = std::make_unique<DeferredTone>(
      [](std::string& reason) -> std::unique_ptr<ToneBackend> { return AudioTone::open(reason); },
      asked ? "TAVRIN_TONE=audio: " : "");
  // A plain pointer to the object being returned. The caller keeps that object in choice.tone, and
  // the pointer is good only as long as it lives there; moving the choice does not move the tone.
  choice.openingTone = tone.get();
  return tone;
#else
  if (asked) {
    choice.messages.push_back("TAVRIN_TONE=audio: this build has no sound-card support (PortAudio was missing)");
    choice.messages.push_back(kSilentSidetone);
  }
  return std::make_unique<SilentTone>();
#endif
}

// The result is never null: whatever fails or is not understood ends in a SilentTone, after a
// message. An unset setting arrives here as "", not as the default of its row.
std::unique_ptr<ToneBackend> chooseTone(const std::string& setting, BackendChoice& choice) {
  std::vector<std::string>& messages = choice.messages;
  if (setting.empty()) return soundCard(false, choice);
  if (setting == "audio") return soundCard(true, choice);
  if (setting == "none") return std::make_unique<SilentTone>();
  if (setting == "pcspkr" || startsWith(setting, "pcspkr:")) {
    std::string path = setting == "pcspkr" ? PcSpeakerTone::kDefaultDevice : setting.substr(7);
    std::string message;
    if (!notADevice("TAVRIN_TONE", path, messages)) {
      // When the speaker does not open, control falls through to the silent tone below, which is
      // shared with the case of a path that is no device.
      if (auto tone = PcSpeakerTone::open(realSystemCalls(), path, message)) return tone;
      messages.push_back(message);
    }
    messages.push_back(kSilentSidetone);
    return std::make_unique<SilentTone>();
  }
  messages.push_back("TAVRIN_TONE=" + setting + ": not a sidetone (audio, pcspkr or none)");
  messages.push_back(kSilentSidetone);
  return std::make_unique<SilentTone>();
}

// TAVRIN_PTT: false with the messages when PTT was asked for and cannot be had.
bool choosePtt(const SettingValues& values, BackendChoice& choice) {
  const std::string& setting = values.ptt;
  std::string message;
  // Both times are read before the PTT setting is looked at, so a wrong one is told even when no
  // PTT is used. It makes the choice fail only when a PTT line was asked for.
  bool timingOk = parsePttMillis("TAVRIN_PTT_LEAD", values.pttLead, 2000, choice.pttTiming.leadMicros, message);
  if (!timingOk) choice.messages.push_back(message);
  bool tailOk = parsePttMillis("TAVRIN_PTT_TAIL", values.pttTail, 60000, choice.pttTiming.tailMicros, message);
  if (!tailOk) choice.messages.push_back(message);
  if (setting.empty() || setting == "none") return true;
  if (!timingOk || !tailOk) return false;
  if (setting == "parport" || startsWith(setting, "parport:")) {
    // The cast gives null for a null port as well as for a parallel one, so a pin is refused only
    // when the key is on a serial port.
    auto* serialKeying = dynamic_cast<SerialPort*>(choice.port.get());
    if (serialKeying) {
      choice.messages.push_back("TAVRIN_PTT=" + setting + ": a pin of the keying parallel port, but the key is on " +
                                serialKeying->describe());
      return false;
    }
    choice.pttDataMask = parsePttDataPin(setting, message);
    if (!choice.pttDataMask) choice.messages.push_back(message);
    // Zero is free to mean failure, since the lowest pin allowed, 3, already gives 2.
    return choice.pttDataMask != 0;
  }
  if (startsWith(setting, "serial:")) {
    SerialPttSettings settings;
    if (!parseSerialPttSettings(setting.substr(7), settings, message)) {
      choice.messages.push_back(message);
      return false;
    }
    // The keying port's own device: PTT on its other line, never the key's.
    if (auto* keying = dynamic_cast<SerialPort*>(choice.port.get()); keying && keying->settings().path == settings.path) {
      bool sameLine = keying->settings().keyLine == settings.line;
      if (sameLine) {
        choice.messages.push_back("TAVRIN_PTT=" + setting + ": that line keys the transmitter; PTT needs the other one");
        return false;
      }
      // The device is already open for keying, so PTT works through the port's descriptor instead
      // of opening the path a second time. That ties it to the keying port, which must stay open
      // while PTT is used.
      choice.ptt = SerialPttLine::onKeyingPort(realSystemCalls(), settings, keying->descriptor());
      return true;
    }
    if (notADevice("TAVRIN_PTT", settings.path, choice.messages)) return false;
    choice.ptt = SerialPttLine::open(realSystemCalls(), settings, message);
    if (!choice.ptt) choice.messages.push_back(message);
    return choice.ptt != nullptr;
  }
  if (setting == "rig") {
    // The rig is also null when TAVRIN_RIG was given but could not be parsed, so a mistake there
    // makes PTT through the rig fail too.
    if (!choice.rig) {
      choice.messages.push_back("TAVRIN_PTT=rig needs TAVRIN_RIG: the rig whose PTT is switched");
      return false;
    }
    choice.ptt = std::make_unique<RigPtt>(choice.rig);
    choice.pttThroughRig = true;
    return true;
  }
  choice.messages.push_back("TAVRIN_PTT=" + setting +
                            ": not a PTT line (serial:/dev/ttyUSB1[:rts|:dtr], parport[:PIN], rig or none)");
  return false;
}

}  // namespace

// Returns the bit of the data pin, or 0 with a message. The setting must be "parport" or start
// with "parport:", since eight characters are cut off. Pin 3 gives 1 << 1 = 2, pin 5 gives 8 and
// pin 9 gives 128.
int parsePttDataPin(const std::string& setting, std::string& message) {
  std::string pin = setting == "parport" ? "3" : setting.substr(8);
  int number = 0;
  // At most two digits reach stoi, so it can neither throw nor overflow. Any other text leaves the
  // number at 0, which the range check refuses.
  bool digits = !pin.empty() && pin.size() <= 2 && pin.find_first_not_of("0123456789") == std::string::npos;
  if (digits) number = std::stoi(pin);
  // Pin 2 is outside the range anyway; it is tested first so that the operator reads why it is
  // taken.
  if (number == 2) {
    message = "TAVRIN_PTT=" + setting + ": pin 2 (D0) is the key line; PTT needs one of the data pins 3 to 9";
    return 0;
  }
  if (number < 3 || number > 9) {
    message = "TAVRIN_PTT=" + setting + ": not a data pin of the parallel port (3 to 9, D1 to D7)";
    return 0;
  }
  return 1 << (number - 2);
}

// Empty text is a valid 0. On failure `micros` is 0 as well, so the caller can go on with it, as
// the message says.
bool parsePttMillis(const char* name, const std::string& text, int most, int64_t& micros, std::string& message) {
  micros = 0;
  if (text.empty()) return true;
  // Six digits are at most 999999, which fits an int. A sign or a decimal point is no digit, so
  // "-5" becomes -1 and is refused; "250" gives 250000 microseconds.
  bool digits = text.size() <= 6 && text.find_first_not_of("0123456789") == std::string::npos;
  int value = digits ? std::stoi(text) : -1;
  if (value < 0 || value > most) {
    message = std::string(name) + "=" + text + ": not a time in milliseconds from 0 to " + std::to_string(most) +
              "; 0 is used";
    return false;
  }
  micros = static_cast<int64_t>(value) * 1000;
  return true;
}

// TAVRIN_RIG: parsed here, opened later on the rig's own thread.
static void chooseRig(const std::string& setting, BackendChoice& choice) {
  if (setting.empty() || setting == "none") return;
  RigSetting rig;
  std::string message;
  // On failure choice.rig stays null, and the rest of the start-up goes on without a rig.
  if (!parseRigSetting(setting, rig, message)) {
    choice.messages.push_back(message + "; no rig control this run");
    return;
  }
  choice.rig = std::make_shared<RigLink>(std::make_unique<HamlibRig>(rig));
  choice.rigSetting = rig;
}

BackendChoice chooseBackends(Clock& clock, const SettingValues& settings) {
  BackendChoice choice;
  chooseRig(settings.rig, choice);
  const std::string& portSetting = settings.port;
  // Here "sim" and an unset port leave choice.port null, just as a hardware port that failed does;
  // the simulated one is made further down for all three.
  if (!portSetting.empty() && portSetting != "sim") {
    choice.port = hardwarePort(portSetting, choice.messages);
    if (!choice.port)
      choice.messages.push_back("The simulated port is used instead: the transmitter is not keyed this run.");
  }
  // choosePtt runs once whichever way this goes, because the two conditions test the port first
  // and in opposite senses. With a hardware port its failure gives up the port; without one the
  // run merely goes on without PTT.
  if (choice.port && !choosePtt(settings, choice)) {
    // The transmitter is not keyed without the PTT the operator asked for.
    choice.port.reset();
    choice.ptt.reset();
    choice.pttDataMask = 0;
    choice.messages.push_back("Without PTT the simulated port is used instead: the transmitter is not keyed this run.");
  } else if (!choice.port && !choosePtt(settings, choice)) {
    choice.ptt.reset();
    choice.pttDataMask = 0;
  }
  SimulatedPort* simulated = nullptr;
  if (!choice.port) {
    auto port = std::make_unique<SimulatedPort>(clock);
    // Taken before the move: the object stays where it is on the heap, so the pointer is still
    // good once choice.port owns it.
    simulated = port.get();
    choice.port = std::move(port);
  }
  // A simulated port starts out with nothing to receive. A timing file clears the flag in
  // receiveFile, and an audio source clears it below.
  choice.noReceiveLine = simulated != nullptr;
  chooseReceiveSource(clock, settings.receive, simulated, choice);
  if (choice.audio) choice.noReceiveLine = false;
  choice.tone = chooseTone(settings.tone, choice);
  return choice;
}

// False means that the devices could not be listed, with the reason, and `text` is left alone.
// Finding no device is a success with a line that says so.
bool listCaptureDevicesText(std::string& text, std::string& reason) {
#ifdef TAVRIN_HAVE_PORTAUDIO
  std::vector<CaptureDevice> devices;
  if (!listCaptureDevices(devices, reason)) return false;
  text.clear();
  for (const CaptureDevice& d : devices) {
    char line[400];
    // A device gives a line such as "2: USB Audio (ALSA, 1 channel, 48000 Hz)"; the plural "s" is
    // left out for one channel only.
    std::snprintf(line, sizeof line, "%d: %s (%s, %d channel%s, %.0f Hz)\n", d.number, d.name.c_str(),
                  d.hostApi.c_str(), d.channels, d.channels == 1 ? "" : "s", d.sampleRate);
    text += line;
  }
  if (devices.empty()) text = "No sound input devices.\n";
  return true;
#else
  (void)text;
  reason = "this build has no sound-card support (PortAudio was missing)";
  return false;
#endif
}

}  // namespace tavrin
