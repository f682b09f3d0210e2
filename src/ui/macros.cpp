#include "ui/macros.h"

#include <algorithm>
#include <string>

#include "core/message_calls.h"
#include "core/row_note.h"
#include "core/station.h"
#include "cw/send/send_buffer.h"
#include "platform/files/number_form.h"

namespace tavrin {

namespace {

constexpr int kCountdownSeconds = 30;
constexpr int64_t kMicrosPerSecond = 1000000;
// How long the countdown sleeps between two looks at the keyboard.
constexpr int64_t kCountdownPollMicros = 50000;

// Every macro hands its whole text to the send buffer, replacing what it held.
void sendText(Station& station, const std::string& text) {
  station.sendBuffer = text;
  sendBufferedText(station);
}

void showCountdown(Station& station, int shown) {
  station.console.clearScreen(ClearScope::WINDOW);
  station.console.writeText(countdownText(shown), true);
}

// Keys the message built by `message`, and with AUTO keeps keying it afresh
// after every countdown that runs out, until a key ends a countdown.  A loop,
// not a call of itself, so an evening of repeats costs no stack.
template <typename BuildMessage>
void sendWithRepeat(Station& station, BuildMessage message, CallsNamed named) {
  if (!callsReadyFor(station, named)) return;
  station.stopSeen = false;
  for (;;) {
    sendText(station, message(station));
    // After a stop the cycle ends: nothing goes on by itself.
    if (!station.autoRepeat || station.stopSeen) return;
    if (!repeatCountdown(station)) return;
  }
}

std::string cq3x3Text(const Station& station) {
  const std::string& myCall = station.config.myCall;
  return "CQ CQ CQ DE " + myCall + myCall + myCall + "K ";
}

std::string customCqText(const Station& station) { return station.config.customCq; }

}  // namespace

void sendCq3x3(Station& station) { sendWithRepeat(station, cq3x3Text, {.mine = true}); }

void sendCustomCq(Station& station) { sendWithRepeat(station, customCqText, {}); }

// "QRZ " (a cleared working call) makes the QRZ message of itself.
void sendCallMessage(Station& station) {
  const std::string& call = station.workingCall;
  if (call.empty()) {
    sendQrzMessage(station);
    return;
  }
  if (!callsReadyFor(station, {.mine = true})) return;
  const std::string& myCall = station.config.myCall;
  sendText(station, call + call + "DE " + myCall + myCall + "\\AR ");
}

void sendQrzMessage(Station& station) {
  if (!callsReadyFor(station, {.mine = true})) return;
  const std::string& myCall = station.config.myCall;
  sendText(station, "QRZ QRZ DE " + myCall + myCall + "\\AR ");
}

void sendComeback(Station& station) {
  if (!callsReadyFor(station, {.mine = true, .working = true})) return;
  sendText(station, station.workingCall + "DE " + station.config.myCall + " ");
}

void sendOverMessage(Station& station) {
  if (!callsReadyFor(station, {.mine = true, .working = true})) return;
  sendText(station, station.workingCall + "DE " + station.config.myCall + "\\KN ");
}

void sendMemory(Station& station, int n) {
  sendText(station, n == 1 ? station.config.memory1 : station.config.memory2);
  station.console.writeText("", true);
}

std::string messageOfKey(Station& station, const std::string& token) {
  const std::string& call = station.workingCall;
  const std::string& myCall = station.config.myCall;
  if (token == "F3") return station.config.customCq;
  if (token == "F7") return station.config.memory1;
  if (token == "F8") return station.config.memory2;
  bool callNamed = token == "F5" || token == "F6";
  if (token != "F2" && token != "F4" && !callNamed) return "";
  if (!callsReadyFor(station, {.mine = true, .working = callNamed})) return "";
  if (token == "F2") return cq3x3Text(station);
  if (token == "F5") return call + "DE " + myCall + " ";
  if (token == "F6") return call + "DE " + myCall + "\\KN ";
  if (call.empty()) return "QRZ QRZ DE " + myCall + myCall + "\\AR ";
  return call + call + "DE " + myCall + myCall + "\\AR ";
}

std::string countdownText(int seconds) { return "AUTO " + std::to_string(seconds) + " s - any key stops"; }

bool repeatCountdown(Station& station) {
  Console& console = station.console;
  int shown = kCountdownSeconds;
  showCountdown(station, shown);
  // Elapsed time comes from the monotonic clock: the time of day restarts at
  // midnight, and a countdown that began just before it would never run out.
  const int64_t start = station.devices.monotonicMicros();
  for (;;) {
    // readKey also honours the abort trap: F1 clears the window and the
    // countdown goes on, showing its number again at the next second.
    if (std::string key = console.readKey(); !key.empty()) {
      // A character is taken as typed as well (the first letter of a
      // caller's call); any other key only stops the repeat.
      if (key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32) station.typedAfterCountdown = key;
      return false;
    }
    if (station.stopSeen) return false;
    expireRowNote(station);
    int64_t now = station.devices.monotonicMicros();
    int64_t elapsedSeconds = (now - start) / kMicrosPerSecond;
    int remaining = kCountdownSeconds - static_cast<int>(elapsedSeconds > kCountdownSeconds ? kCountdownSeconds
                                                                                            : elapsedSeconds);
    if (remaining != shown) {
      shown = remaining;
      showCountdown(station, shown);
    }
    if (shown == 0) {
      console.clearScreen(ClearScope::WINDOW);
      return true;
    }
    int64_t nextSecond = start + (kCountdownSeconds - shown + 1) * kMicrosPerSecond;
    int64_t deadline = now + kCountdownPollMicros;
    if (station.serviceWhileWaiting) deadline = std::min(deadline, station.serviceWhileWaiting());
    console.waitForKey(deadline < nextSecond ? deadline : nextSecond);
  }
}

}  // namespace tavrin
