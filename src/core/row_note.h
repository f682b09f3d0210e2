#pragma once
// Row 20, just above the operating window, shows what was last received; a
// short note (a contact just logged) may stand there for a few seconds, and
// then the row shows again what it showed before.

#include <cstdint>
#include <string>

namespace tavrin {

struct Station;

constexpr int kNoteRow = 20;
constexpr int64_t kNoteMicros = 3000000;

// Shows `note` on the row now, for kNoteMicros.
void showRowNote(Station& station, const std::string& note);
// Once the note's time is up, the row shows again what the note covered.
// Cheap: called wherever the program waits or polls for keys.
void expireRowNote(Station& station);
// The row's own content (80 characters): written now, or while a note
// stands there kept for when it goes.
void showUnderRowNote(Station& station, const std::string& row);
// The note goes at once, leaving the row as it is.
void dropRowNote(Station& station);
bool rowNoteShowing(const Station& station);

}  // namespace tavrin
