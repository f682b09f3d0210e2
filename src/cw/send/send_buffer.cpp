#include "cw/send/send_buffer.h"

#include <deque>

#include "core/message_calls.h"
#include "core/row_note.h"
#include "core/radio_line.h"
#include "core/station.h"
#include "core/text.h"
#include "core/transcript_file.h"
#include "cw/morse/morse_table.h"
#include "cw/send/keying.h"
#include "cw/send/speed_keys.h"

namespace tavrin {

namespace {

// The text still waiting, shown alone in the current text window.  Only the
// screen model changes here; the terminal is brought up to date inside the
// next wait, so a slow terminal cannot stretch a gap.
void showWaitingText(Station& station) {
  station.console.clearScreen(ClearScope::WINDOW);
  bool nothingWaiting = station.sendBuffer.find_first_not_of(' ') == std::string::npos;
  if (nothingWaiting && !station.windowNote.empty()) {
    station.console.writeText(station.windowNote, true);
    return;
  }
  station.windowNote.clear();
  station.console.writeText(station.sendBuffer, true);
}

// The calls an in-flight message names.
CallsNamed callsNamedInFlight(int scanCode) {
  switch (scanCode) {
    case scan::F2: case scan::F5: case scan::F6: return {.mine = true, .working = true};
    case scan::F4: return {.mine = true};
    default: return {};
  }
}

// What an extended key adds while text is being sent.  These are not the
// messages the same keys send from an idle keyboard.  A message naming a
// call that is not set adds nothing.
std::string inFlightMessage(const Station& station, int scanCode) {
  if (!callsSet(station, callsNamedInFlight(scanCode))) return "";
  const std::string& call = station.workingCall;
  const std::string& me = station.config.myCall;
  switch (scanCode) {
    case scan::F2: return call + call + call + "DE " + me + me + me + "K ";
    case scan::F3: return station.config.customCq;
    case scan::F4: return "QRZ QRZ DE " + me + me + "\\AR ";
    case scan::F5: return call + "DE " + me;
    case scan::F6: return call + "DE " + me + "\\KN ";
    case scan::F7: return "\\BK ";
    case scan::F8: return station.config.memory1;
    case scan::F9: return station.config.memory2;
    // Arrows, Home, End, Insert, Delete and the other function keys are no
    // text: nothing of them may go on the air.
    default: return "";
  }
}

// The same as the key poll takes it: row 20 says why a message adds nothing.
std::string inFlightText(Station& station, int scanCode) {
  if (!callsReadyFor(station, callsNamedInFlight(scanCode))) return "";
  return inFlightMessage(station, scanCode);
}

// The prosign keys typed while sending become their prosigns, as they do
// while the keyboard waits; every other character above "Z" goes into the
// buffer as it is.
std::string prosignOfKey(const std::string& key) {
  switch (key[0]) {
    case '[': return "\\KN";
    case ']': return "\\SK";
    case '{': return "\\AR";
    case '}': return "\\AS";
    case '|': return "\\AA";
    default: return key;
  }
}

constexpr unsigned char kBackspace = 8;

// What the transcript shows for the character at the head of the buffer: a
// prosign as it is written, a character with a Morse form, a blank; nothing
// for what keys nothing.
std::string transcriptTextAtHead(const Station& station, const std::string& buffer) {
  if (buffer.empty()) return "";
  unsigned char first = static_cast<unsigned char>(buffer[0]);
  if (first == '\\' || first > 90) return buffer.substr(0, 3);
  if (first == ' ') return " ";
  return patternOf(station, first).empty() ? "" : buffer.substr(0, 1);
}

// Keyboard mode, the one mode that arms the abort trap, is where the sending
// goes on the air: the calibration keys a register that drives no line, and
// its measured time must not include the transcript's writes.
bool operating(const Station& station) { return station.console.abortKeyTrapOn(); }

// F12 and "+" capture the contact while keyboard mode sends, as they do while
// it waits.
bool capturing(const Station& station) { return operating(station) && station.captureKey != nullptr; }

// What the window shows while keys typed ahead wait for the key poll: the
// buffer with the text they will add, as the poll will add it.  Nothing here
// acts on a key (no speed change, no capture): it only shows.
std::string withTypedAhead(const Station& station, const std::deque<std::string>& keys) {
  std::string shown = station.sendBuffer;
  for (const std::string& key : keys) {
    if (station.holdingReply || key == "\t") break;  // what follows is held for a reply
    if (isExtendedKey(key)) {
      bool acted = (speedStepOfKey(key) != 0 && operating(station)) || (scanCodeOf(key) == scan::F12 && capturing(station));
      if (!acted) shown += inFlightMessage(station, scanCodeOf(key));
      continue;
    }
    if (key == "+" && capturing(station)) continue;
    std::string upper = upperCase(key);
    unsigned char code = static_cast<unsigned char>(upper[0]);
    if (code == kBackspace) {
      if (!shown.empty()) shown.pop_back();
      continue;
    }
    shown += code > 90 ? prosignOfKey(upper) : upper;
  }
  return shown;
}

// While keyboard mode sends, a key typed ahead shows in the window as soon
// as a wait takes it in, not only after the character being keyed.
class TypeAheadShown {
 public:
  explicit TypeAheadShown(Station& station) : console_(station.console) {
    if (!operating(station)) return;
    console_.setTypeAheadWatcher([&station](const std::deque<std::string>& keys) {
      station.console.clearScreen(ClearScope::WINDOW);
      station.console.writeText(withTypedAhead(station, keys), true);
    });
  }
  ~TypeAheadShown() { console_.setTypeAheadWatcher(nullptr); }
  TypeAheadShown(const TypeAheadShown&) = delete;
  TypeAheadShown& operator=(const TypeAheadShown&) = delete;

 private:
  Console& console_;
};

// How taking in the keys typed ahead ended.
enum class PollEnd {
  ALL_TAKEN,     // none waiting
  SEND_AT_ONCE,  // Backspace or a key above "Z": the next character goes first
};

// Whether the key poll looks at the terminal for every key or takes only
// those the waits have already taken in.
enum class Look { AT_THE_TERMINAL, TAKEN_IN_ONLY };

// The key poll: everything typed ahead joins the buffer, but Backspace and
// the keys above "Z" send the next character on at once.
PollEnd takeTypedKeys(Station& station, Look look) {
  std::string& buffer = station.sendBuffer;
  std::string& keyToken = station.keyToken;
  for (;;) {
    expireRowNote(station);
    // Once a reply is held (Tab), the keys after it wait for keyboard mode,
    // which holds them when this sending has ended.
    if (station.holdingReply) return PollEnd::ALL_TAKEN;
    keyToken = look == Look::AT_THE_TERMINAL ? station.console.readKey() : station.console.readKeyTakenIn();
    if (keyToken.empty()) return PollEnd::ALL_TAKEN;
    if (keyToken == "\t" && operating(station)) {
      station.holdingReply = true;
      continue;
    }
    if (isExtendedKey(keyToken)) {
      // In keyboard mode PgUp and PgDn change the speed from the next
      // character on and add nothing.
      if (int step = speedStepOfKey(keyToken); step != 0 && operating(station)) {
        stepSpeed(station, step);
        continue;
      }
      if (scanCodeOf(keyToken) == scan::F12 && capturing(station)) {
        station.captureKey(station);
        continue;
      }
      keyToken = inFlightText(station, scanCodeOf(keyToken));
      buffer += keyToken;
      continue;
    }
    // "+" is the second capture key, typed ahead or not.
    if (keyToken == "+" && capturing(station)) {
      station.captureKey(station);
      continue;
    }
    keyToken = upperCase(keyToken);
    unsigned char code = static_cast<unsigned char>(keyToken[0]);
    if (code == kBackspace) {
      if (!buffer.empty()) buffer.pop_back();
      showWaitingText(station);
      return PollEnd::SEND_AT_ONCE;
    }
    if (code > 90) {
      keyToken = prosignOfKey(keyToken);
      buffer += keyToken;
      return PollEnd::SEND_AT_ONCE;
    }
    buffer += keyToken;
  }
}

}  // namespace

void sendBufferedText(Station& station) {
  std::string& buffer = station.sendBuffer;
  TypeAheadShown typeAhead(station);
  showWaitingText(station);
  for (;;) {
    // Send step: one character (or prosign) from the head of the buffer.
    double gapSteps = 0;
    if (!buffer.empty()) {
      // Into the transcript as it starts, at a character boundary with the
      // key up; even an abort lets a character started run to its end.
      if (operating(station)) {
        // PTT up before what keys something; a blank alone (an abort leaves
        // one) does not raise it.
        if (buffer[0] != ' ') raisePtt(station);
        transcribeKeyed(station, transcriptTextAtHead(station, buffer));
      }
      bool removed = false;
      gapSteps = keyCharacter(station, buffer, removed);
      if (!removed && !buffer.empty()) buffer.erase(0, 1);
    }
    // The screen and the keys typed ahead are seen to at the start of the
    // gap that ends the character, and the gap runs on to its count after
    // them: however long that work takes the first time (a whole typed text
    // to take in, code and pages touched for the first time), the next
    // key-down is not moved.  The keys typed during the gap, which its
    // waits take in, join after it without another look at the terminal.
    showWaitingText(station);
    showRadioOnClockLine(station);
    PollEnd end = takeTypedKeys(station, Look::AT_THE_TERMINAL);
    // Nothing more to key: PTT's tail runs from this character's last
    // key-up, through the gap (a key typed meanwhile calls the release off).
    if (end == PollEnd::ALL_TAKEN && buffer.empty() && operating(station)) station.devices.releasePttAfterTail();
    waitSteps(station, gapSteps);
    if (end == PollEnd::ALL_TAKEN) end = takeTypedKeys(station, Look::TAKEN_IN_ONLY);
    if (end == PollEnd::ALL_TAKEN && buffer.empty()) {
      // The sending has run dry: its line in the transcript ends here, and
      // whatever the operator sends next starts a line of its own.
      if (operating(station)) {
        endTranscriptLine(station);
        station.devices.releasePttAfterTail();
      }
      return;
    }
  }
}

void abortSending(Station& station) {
  Console& console = station.console;
  while (!console.readKey().empty()) {
  }
  // One blank, never an empty buffer: the send loop this interrupts reads
  // the buffer again at its next step and finds only a silent word space.
  station.keyToken = " ";
  station.sendBuffer = " ";
  station.holdingReply = false;
  station.heldReply.clear();
  // Key up and silent at once: the rest of the character being keyed, if
  // any, is not sent.
  station.devices.portWrite(static_cast<int>(station.config.portAddress), station.keyUpLevel);
  station.devices.toneOff();
  station.abortedThisCharacter = true;
  station.devices.setPttLine(false);  // after the key, whatever the tail
  console.clearScreen(ClearScope::WINDOW);
}

void dropAfterStop(Station& station) {
  bool waiting = station.sendBuffer.find_first_not_of(' ') != std::string::npos;
  abortSending(station);
  station.stopSeen = true;
  if (!waiting) return;
  station.windowNote = kDroppedAfterStop;
  station.console.writeText(station.windowNote, true);
}

void installAbortRoutine(Station& station) {
  station.console.setAbortRoutine([&station] { abortSending(station); });
  station.console.setStopRoutine([&station] { dropAfterStop(station); });
}

}  // namespace tavrin
