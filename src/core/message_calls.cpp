/*
 * Tells whether the calls a message names can be keyed: both combined checks rest on the same two
 * tests of the stored calls, one answering silently, the other also putting a note on row 20.
 */
#include "core/message_calls.h"

#include "core/row_note.h"
#include "core/station.h"

namespace tavrin {

bool myCallSet(const Station& station) {
  const std::string& call = station.config.myCall;
  return call.find_first_not_of(' ') != std::string::npos && call != "EMPTY ";
}

bool workingCallSet(const Station& station) {
  const std::string& call = station.workingCall;
  return call.find_first_not_of(' ') != std::string::npos && call != "QRZ ";
}

bool callsSet(const Station& station, CallsNamed named) {
  return (!named.mine || myCallSet(station)) && (!named.working || workingCallSet(station));
}

bool callsReadyFor(Station& station, CallsNamed named) {
  // Checked first, so with both calls missing only this note shows.
  if (named.mine && !myCallSet(station)) {
    showRowNote(station, kNoMyCallNote);
    return false;
  }
  if (named.working && !workingCallSet(station)) {
    showRowNote(station, kNoWorkingCallNote);
    return false;
  }
  return true;
}

}  // namespace tavrin
