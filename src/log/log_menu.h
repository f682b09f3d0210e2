#pragma once
// The log menu, the searches and the state totals.

#include "core/screen.h"

namespace tavrin {

struct Station;

void loadStateTable(Station& station);
Screen logMenu(Station& station);
Screen searchByCall(Station& station);
Screen searchByState(Station& station);
Screen searchByDate(Station& station);
Screen searchDx(Station& station);
Screen searchNotes(Station& station);
Screen stateTotals(Station& station);
// Writes the whole log as ADIF to log.adi and tells how many contacts went there.
Screen printLog(Station& station);
void writeResultHeader(Station& station);
// The pager's prompt and its key; true when that key was Escape or F10,
// which end the listing.
bool pauseResults(Station& station);

}  // namespace tavrin
