#pragma once
// Chooses the port and tone backends, the receive source and PTT from the
// station's settings (TAVRIN_PORT, TAVRIN_TONE, TAVRIN_RX, TAVRIN_PTT with
// TAVRIN_PTT_LEAD and TAVRIN_PTT_TAIL) and the rig (TAVRIN_RIG).  A device
// that cannot be used falls back to the simulated port or to silence, with
// a message for the operator.

#include <memory>
#include <string>
#include <vector>

#include "platform/audio_in/audio_receive.h"
#include "platform/time/clock.h"
#include "platform/ports/devices.h"
#include "platform/sidetone/deferred_tone.h"
#include "platform/rig/rig_connection.h"
#include "platform/settings/setting_table.h"
#include "platform/rig/rig_setting.h"

namespace tavrin {

struct BackendChoice {
  std::unique_ptr<PortBackend> port;
  std::unique_ptr<ToneBackend> tone;
  // The sound card's sidetone, when that is the tone: it opens on a thread
  // of its own once told to (beginOpening), the tone above standing for it.
  DeferredTone* openingTone = nullptr;
  // TAVRIN_RX named a sound file or the sound card's input: the samples a
  // tone detector turns into the receive line (null otherwise).
  std::unique_ptr<AudioSource> audio;
  // PTT: a line of its own, or a data pin of the keying port (its bit), or none.
  std::unique_ptr<PttBackend> ptt;
  int pttDataMask = 0;
  PttTiming pttTiming;
  // TAVRIN_RIG: the rig under control (not yet opened), or null.
  std::shared_ptr<RigLink> rig;
  RigSetting rigSetting;
  bool pttThroughRig = false;  // TAVRIN_PTT=rig: the key guard reaches the rig itself
  std::vector<std::string> messages;  // shown before the first screen
  // The simulated port with neither a timing file nor audio to receive: F9
  // has no line to read and says how to give it one.
  bool noReceiveLine = false;
};

// "parport:4" -> the bit of data pin 4 (D2); 0 with a message for a pin that
// is no data pin or is the key's own (pin 2, D0).
int parsePttDataPin(const std::string& setting, std::string& message);
// TAVRIN_PTT_LEAD / TAVRIN_PTT_TAIL: whole milliseconds from 0 to `most`;
// false with a message otherwise.
bool parsePttMillis(const char* name, const std::string& text, int most, int64_t& micros, std::string& message);

BackendChoice chooseBackends(Clock& clock, const SettingValues& settings);
// The devices TAVRIN_RX=audio:NAME can name, one line each with its number
// and name ("2: pulse (ALSA, 32 channels, 44100 Hz)"), for --list-audio;
// false with the reason when there is no sound support to ask.
bool listCaptureDevicesText(std::string& text, std::string& reason);

}  // namespace tavrin
