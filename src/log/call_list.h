#pragma once
// The call list: the CALL of every log record in file order, then "*" slots
// that mark its end and leave room for the calls completed during the run.

#include <string>

namespace tavrin {

struct Station;
struct CallList;

// Start-up: the calls of log.dat's records, in one pass over the file.
void buildCallList(Station& station);
// A call completed during the run; the list grows when its free slots run out.
void addToCallList(Station& station, const std::string& call);
// Whether a call is in slots 1..callCount.
bool callListContains(const CallList& list, const std::string& call);

}  // namespace tavrin
