/*
 * Steps the working call back through the calls in the received text, with the present working
 * call as the only mark of where the last press stopped.
 */
#include "ui/call_from_copy.h"

#include <string>
#include <vector>

#include "core/copy_calls.h"
#include "core/row_note.h"
#include "core/station.h"
#include "log/dupe_check.h"
#include "ui/working_call.h"
#include "ui/main_menu.h"

namespace tavrin {

void takeCallFromCopy(Station& station) {
  std::vector<std::string> calls = callsInCopy(station.receivedText, station.config.myCall);
  // Drops the trailing space the messages need before "DE ", so "W1AW " is looked up as "W1AW".
  std::string previous = station.workingCall.empty() ? "" : station.workingCall.substr(0, station.workingCall.size() - 1);
  std::string call = nextCallFromCopy(calls, previous);
  if (call.empty()) {
    // Returning here leaves the working call and the typing window as they were.
    showRowNote(station, kNoCallInCopyNote);
    return;
  }
  takeWorkingCall(station, call);
  showWorkingCallInPlace(station);
  station.console.clearScreen(ClearScope::WINDOW);
  checkDuplicate(station);
  std::string note = "WORKING " + call + " - from the copy";
  if (calls.size() > 1) note += " (Insert again: the call before it)";
  showRowNote(station, note);
}

}  // namespace tavrin
