#pragma once
// What was received stays in sight: row 20, just above the operating window,
// shows after a reception the last line received (its last 80 characters,
// without the prompt) until the next reception starts or keyboard mode is
// left.  Otherwise the row is blank.  Every character a reception writes
// after its prompt comes through here, which also puts it in the transcript.

#include <string>

#include "core/row_note.h"

namespace tavrin {

struct Station;

constexpr int kReceivedLineRow = kNoteRow;

// The part of a reception's text that the row shows.
std::string lastReceivedLine(const std::string& received);
// A reception starts: the row is blanked, the kept text emptied and the
// transcript's RX line opened.
void beginReceivedLine(Station& station);
// One character (or word blank) decoded.
void addReceivedCharacter(Station& station, char character);
// The same kept for the row only (the caller sees to the transcript).
void keepReceivedCharacter(Station& station, char character);
// The row shows the newest of what was kept, the transcript left alone.
void showReceivedText(Station& station);
// The reception has ended: the row shows its last line (blank when nothing
// was decoded) and the transcript's line is ended.
void showReceivedLine(Station& station);
// Keyboard mode is left: the row is blanked and the kept text forgotten.
void clearReceivedLine(Station& station);

}  // namespace tavrin
