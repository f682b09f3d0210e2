#pragma once
// Tab in keyboard mode holds a reply: while the other station still sends,
// typed text and messages wait in the window, marked as held, and nothing is
// keyed; Tab again, or Enter, sends it; F1 or Escape drops it.

namespace tavrin {

struct Station;

// How holding ended.
enum class HeldEnd {
  SENT,            // keyed, as typed text is
  TOKEN_LEFT,      // dropped by F1 or Escape; station.keyToken holds the key read after it
  SCREEN_BLANKED,  // still held: keyboard mode redraws and holds it again
};

// Starts holding (an empty reply) or goes on with the one held, until it
// is sent, dropped, or the screen is blanked.
HeldEnd holdReply(Station& station);

constexpr const char* kHeldHeading = "HELD - Tab or Enter sends it, F1 or Escape drops it:";

}  // namespace tavrin
