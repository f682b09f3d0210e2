#pragma once
// Calls from one channel's copy, the way operators send their own: after
// CQ, TEST or DE, before K, and sent twice.  A word shaped as a call is
// believed at its second copy on the channel (unless a call one letter from
// it was read nearly as often: then once it leads by two), or at its first
// when the station already knows it (its log, a list of active calls).  A call that
// is followed by a report (5NN, 599) or by DE is the station being
// answered, not the sender, and is never taken; so each call waits for the
// word after it before it is weighed.  A stray E or T run into the front of
// a call (the gap before it read short) is dropped when the call without
// it is known or has been copied.  CQ or TEST among the last words makes a
// call heard calling CQ; otherwise it signed after DE.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/spot.h"

namespace tavrin {

struct CallHeard {
  std::string call;
  SpotKind kind = SpotKind::Cq;  // CQ when the sender was calling CQ (or TEST) around it
  int64_t frame = 0;             // when it became sure: the end of the copy that made it so
};

class CallReader {
 public:
  // `known` says whether a call is in the station's log or list; may be empty.
  explicit CallReader(std::function<bool(std::string_view)> known = {});

  // One character of the copy (' ' ends a word) decided at `frame`; appends
  // the calls that became sure with it.
  void add(char character, int64_t frame, std::vector<CallHeard>& out);
  // The copy has ended (the over, or the channel): the last words are weighed.
  void finish(int64_t frame, std::vector<CallHeard>& out);
  // No word has followed the last call for longer than a word gap and a
  // letter take: none is coming, and the call is weighed as the last of its over.
  void settle(int64_t frame, std::vector<CallHeard>& out) { weighPending(nullptr, frame, out); }
  bool waiting() const { return !pendingCall_.empty() && word_.empty(); }

 private:
  struct Word {
    std::string text;
    int64_t frame;
  };
  void wordEnded(const Word& word, std::vector<CallHeard>& out);
  void weighPending(const Word* next, int64_t frame, std::vector<CallHeard>& out);
  void believe(const std::string& call, int64_t frame, std::vector<CallHeard>& out);
  std::string asCall(const std::string& word) const;
  bool outnumbersItsNeighbours(const std::string& call) const;
  bool isKnown(std::string_view call) const { return known_ && known_(call); }
  SpotKind kindNow() const;

  std::function<bool(std::string_view)> known_;
  std::string word_;
  std::deque<std::string> recent_;   // the last words, newest last
  std::string pendingCall_;          // a call waiting for the word after it
  bool pendingTwice_ = false;         // the same call came just before it
  std::map<std::string, int> copies_;  // unframed copies of each call
};

}  // namespace tavrin
