#pragma once
// One-line reports the operator must see: a file that could not be written,
// a keying device that was lost.  Shown where the operator is looking: in the
// operating window while it is active, otherwise on the bottom row.

namespace tavrin {

struct Station;

// Shows what is waiting (station.pendingReport, a device fault) with a beep;
// does nothing when there is nothing to tell.
void showOperatorReport(Station& station);

}  // namespace tavrin
