/*
 * Lends row 20 to a short note and gives it back later. While station.rowNote.showing is set,
 * `covered` holds the row's proper content, and new content goes there instead of to the screen.
 */
#include "core/row_note.h"

#include "core/station.h"

namespace tavrin {

void showRowNote(Station& station, const std::string& note) {
  RowNote& shown = station.rowNote;
  // A second note must not save the first as the covered text; it just extends the time.
  if (!shown.showing) shown.covered = station.console.screen().rowText(kNoteRow);
  shown.showing = true;
  shown.untilMicros = station.devices.monotonicMicros() + kNoteMicros;
  std::string row = note;
  row.resize(kColumns, ' ');
  station.console.writeTextAt(kNoteRow, 1, row);
}

void expireRowNote(Station& station) {
  RowNote& shown = station.rowNote;
  if (!shown.showing || station.devices.monotonicMicros() < shown.untilMicros) return;
  // Written before dropRowNote, which empties `covered`.
  station.console.writeTextAt(kNoteRow, 1, shown.covered);
  dropRowNote(station);
}

void showUnderRowNote(Station& station, const std::string& row) {
  if (station.rowNote.showing) station.rowNote.covered = row;
  else station.console.writeTextAt(kNoteRow, 1, row);
}

void dropRowNote(Station& station) {
  station.rowNote.showing = false;
  station.rowNote.covered.clear();
}

bool rowNoteShowing(const Station& station) { return station.rowNote.showing; }

}  // namespace tavrin
