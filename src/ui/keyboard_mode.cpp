#include "ui/keyboard_mode.h"

#include <string>

#include "core/key_reader.h"
#include "core/radio_source.h"
#include "core/row_note.h"
#include "core/station.h"
#include "core/transcript_file.h"
#include "cw/listen/reception/continuous_reception.h"
#include "cw/listen/reception/received_line.h"
#include "cw/listen/reception/receiver.h"
#include "cw/send/send_buffer.h"
#include "cw/send/speed_keys.h"
#include "log/capture.h"
#include "log/dupe_check.h"
#include "ui/band_map.h"
#include "ui/call_from_copy.h"
#include "ui/held_reply.h"
#include "ui/macros.h"
#include "ui/typed_key_text.h"

namespace tavrin {

namespace {

// The legend rows of the main screen, from the top-left pixel of row 14.
constexpr int kLegendX = 0;
constexpr int kLegendY = 101;
constexpr int kWindowTop = 21;
constexpr int kWindowBottom = 25;
constexpr const char* kNoReceiveLineNote =
    "F9: no receive line is set - TAVRIN_RX=audio, a sound file, or TAVRIN_PORT";

// Cleared after a message; what a stop dropped is still told there.
void clearWindow(Station& station) {
  station.console.clearScreen(ClearScope::WINDOW);
  if (!station.windowNote.empty()) station.console.writeText(station.windowNote, true);
}

void sendCq3x3ThenClear(Station& station) {
  sendCq3x3(station);
  clearWindow(station);
}
void sendCustomCqThenClear(Station& station) {
  sendCustomCq(station);
  clearWindow(station);
}
void sendCallMessageThenClear(Station& station) {
  sendCallMessage(station);
  clearWindow(station);
}
void sendOverMessageThenEndLine(Station& station) {
  sendOverMessage(station);
  station.console.writeText("", true);
}
// Reception, and afterwards its last line kept in sight on row 20.  While
// keyboard mode listens all the time, F9 shows that same reception.
void receiveKeepingTheLastLine(Station& station) {
  station.devices.setPttLine(false);  // no listening with the transmitter switched on
  if (listeningAllTheTime(station)) {
    receiveWhileListening(station);
    return;
  }
  beginReceivedLine(station);
  // Receiving goes on as ever (a key ends it), with the reason nothing comes.
  if (station.noReceiveLine) showRowNote(station, kNoReceiveLineNote);
  receiveMorse(station);
  showReceivedLine(station);
}

void sendMemory1(Station& station) { sendMemory(station, 1); }
void sendMemory2(Station& station) { sendMemory(station, 2); }

struct FunctionKey {
  const char* token;
  void (*action)(Station&);
};
// What each function key does while keyboard mode waits for a key.  F1 never
// arrives here: the abort trap takes it.  Tokens not listed are ignored.
constexpr FunctionKey kFunctionKeys[] = {
    {"F2", sendCq3x3ThenClear},
    {"F3", sendCustomCqThenClear},
    {"F4", sendCallMessageThenClear},
    {"F5", sendComeback},
    {"F6", sendOverMessageThenEndLine},
    {"F7", sendMemory1},
    {"F8", sendMemory2},
    {"F9", receiveKeepingTheLastLine},
    {"F11", stepNamedBand},
    {"F12", captureContact},
};

bool isArrow(const std::string& token) {
  return token == "UP" || token == "DOWN" || token == "LEFT" || token == "RIGHT";
}

void enterKeyboardMode(Station& station) {
  Console& console = station.console;
  updateClockLine(station);
  console.setTextWindow(kWindowTop, kWindowBottom);
  station.bottomWindowActive = true;
  console.clearScreen(ClearScope::WINDOW);
  console.abortKeyTrap(true);
  station.captureKey = captureContact;
  console.putBlock(kLegendX, kLegendY, station.legendImage, PutHow::INVERTED);
  if (station.dupeCheckPending) checkDuplicate(station);
  startListening(station);
}

// Whichever way keyboard mode ends, PTT drops, the transcript's line ends
// with it and what was received leaves row 20.
void endOperating(Station& station) {
  station.devices.setPttLine(false);
  stopListening(station);
  clearReceivedLine(station);
  endTranscriptLine(station);
}

void leaveKeyboardMode(Station& station) {
  Console& console = station.console;
  endOperating(station);
  console.setTextWindow(1, 25);
  station.bottomWindowActive = false;
  console.abortKeyTrap(false);
  console.putBlock(kLegendX, kLegendY, station.legendImage, PutHow::COPY);
}

// A key while keyboard mode waits (or the band map is open in front of it),
// arrows and F10 apart.
void handleKey(Station& station, const std::string& token) {
  if (token == "\t") {
    station.holdingReply = true;  // held from the next key on
    return;
  }
  if (token.size() == 1) {
    station.sendBuffer = textOfTypedKey(token[0]);
    sendBufferedText(station);
    return;
  }
  if (token == "PGUP" || token == "PGDN") {
    stepSpeed(station, token == "PGUP" ? 1 : -1);
    return;
  }
  if (token == "INS") {
    takeCallFromCopy(station);
    return;
  }
  for (const FunctionKey& key : kFunctionKeys) {
    if (token == key.token) {
      key.action(station);
      return;
    }
  }
}

// The next key for keyboard mode: read, or left by a held reply that F1 or
// Escape dropped.  A reply held (Tab) is held on first.
void nextKeyboardToken(Station& station) {
  // Tab pressed while the reply was being sent holds the next one at once.
  while (station.holdingReply) {
    HeldEnd end = holdReply(station);
    if (end == HeldEnd::TOKEN_LEFT || end == HeldEnd::SCREEN_BLANKED) return;  // keyToken, or the blank screen
  }
  if (!station.typedAfterCountdown.empty()) {
    station.keyToken = tokenOfKey(station.typedAfterCountdown);  // the key that stopped a repeat
    station.typedAfterCountdown.clear();
    return;
  }
  station.keyToken = getKeyTokenWithSpeedKeys(station);
}

}  // namespace

Screen keyboardMode(Station& station) {
  enterKeyboardMode(station);
  for (;;) {
    nextKeyboardToken(station);
    const std::string token = station.keyToken;
    if (station.displayState != "OFF") {
      if (isArrow(token)) {
        leaveKeyboardMode(station);
        return Screen::NAVIGATE;
      }
      if (token == "F10") {
        if (showBandMap(station, [&station](const std::string& key) { handleKey(station, key); }) ==
            BandMapEnd::CLOSED)
          continue;
      } else if (token != std::string(1, kGrabKey)) {
        handleKey(station, token);
        continue;
      } else if (!grabNextSpot(station)) {
        continue;
      }
    }
    // The screen woke from its blanking (the key only wakes it), or a spot
    // was worked: the main screen is drawn again, and since the Keyboard
    // block is still selected it comes straight back here (with the
    // working call's duplicate check when one was taken).
    station.console.abortKeyTrap(false);
    endOperating(station);
    return Screen::MAIN_MENU;
  }
}

}  // namespace tavrin
