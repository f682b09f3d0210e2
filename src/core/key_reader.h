#pragma once
// The key reader, the clock line and the screen helpers shared by every screen.

#include <string>

namespace tavrin {

struct Station;

// Waits for the next key as a token ("F1".."F12", "UP", "DOWN", "LEFT",
// "RIGHT", "ENTER", "BACK" or one character), keeping the clock line current
// and blanking the screen after 350 s without a key.
std::string getKeyToken(Station& station);
// The same, except that PgUp, PgDn and Insert come as "PGUP", "PGDN" and
// "INS" instead of being dropped: keyboard mode's speed keys and its key for
// the call from the copy.
std::string getKeyTokenWithSpeedKeys(Station& station);
void updateClockLine(Station& station);
// Writes the date and time into row 1 where its cells are blank (a screen
// cleared or drawn since they were last written), leaving the cursor and the
// text window alone.  updateClockLine does this at every call.
void keepClockLineWhole(Station& station);
void printCentred(Station& station, const std::string& text);
// Ends the current line `count` times: empty lines between a screen's texts.
void blankLines(Station& station, int count = 1);
void showBanner(Station& station);
// Polls readKey until a key arrives (no clock line, no blanking).
std::string waitForRawKey(Station& station);
// The token of a key as readKey gave it ("" for an ignored extended key).
std::string tokenOfKey(const std::string& key);

}  // namespace tavrin
