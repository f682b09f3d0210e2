#pragma once
// The calls the station has worked and the bands it worked them on, for the
// band map: log.dat's contacts with the bands log.more gives them, and the
// contacts captured but not yet finished (temp.dat, temp.more).  A contact
// whose band is not known counts as worked on every band.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavrin {

struct Station;

class WorkedCalls {
 public:
  void add(const std::string& call, const std::string& band);
  // Worked on `band`; with `band` empty (not known), worked at all.
  bool worked(const std::string& call, const std::string& band) const;

 private:
  std::unordered_map<std::string, std::vector<std::string>> bands_;  // "" for a contact without one
};

// Takes in what the station has worked as the files stand now.  log.dat is
// read again only when it has changed since the last reading (a lifetime
// log is long); temp.dat, which is short, every time.
void refreshWorkedCalls(Station& station);
// As of the last refresh: the call worked on `band` ("": on any band).
bool workedBefore(const Station& station, const std::string& call, const std::string& band);

}  // namespace tavrin
