#include "ui/held_reply.h"

#include <string>

#include "core/key_reader.h"
#include "core/radio_source.h"
#include "core/station.h"
#include "cw/send/send_buffer.h"
#include "cw/send/speed_keys.h"
#include "log/capture.h"
#include "ui/call_from_copy.h"
#include "ui/macros.h"
#include "ui/typed_key_text.h"

namespace tavrin {

namespace {

void showHeldReply(Station& station) {
  Console& console = station.console;
  console.clearScreen(ClearScope::WINDOW);
  console.writeText(kHeldHeading, true);
  console.writeText(station.heldReply, true);
}

void sendHeldReply(Station& station) {
  station.sendBuffer = station.heldReply;
  station.heldReply.clear();
  station.holdingReply = false;
  sendBufferedText(station);
}

// One key while holding: what it adds to the reply, or does beside it.
void takeHeldKey(Station& station, const std::string& token) {
  std::string& held = station.heldReply;
  if (token == "BACK") {
    if (!held.empty()) held.pop_back();
  } else if (token.size() == 1) {
    held += textOfTypedKey(token[0]);
  } else if (token == "PGUP" || token == "PGDN") {
    stepSpeed(station, token == "PGUP" ? 1 : -1);
  } else if (token == "INS") {
    takeCallFromCopy(station);
  } else if (token == "F11") {
    stepNamedBand(station);
  } else if (token == "F12") {
    captureContact(station);
  } else {
    held += messageOfKey(station, token);  // F2 .. F8; F9, F10 and the arrows add nothing
  }
}

}  // namespace

HeldEnd holdReply(Station& station) {
  station.holdingReply = true;
  showHeldReply(station);
  for (;;) {
    std::string token = getKeyTokenWithSpeedKeys(station);
    if (station.displayState == "OFF") return HeldEnd::SCREEN_BLANKED;
    if (!station.holdingReply) {
      // F1 or Escape dropped it while the key reader waited: the key read
      // since is keyboard mode's own.
      station.keyToken = token;
      return HeldEnd::TOKEN_LEFT;
    }
    if (token == "\t" || token == "ENTER") {
      sendHeldReply(station);
      return HeldEnd::SENT;
    }
    takeHeldKey(station, token);
    showHeldReply(station);
  }
}

}  // namespace tavrin
