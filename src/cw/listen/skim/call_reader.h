#pragma once
// Calls from one channel's copy, the way operators send their own: after
// CQ, TEST, DE, TU or QRZ and before K, KN, TEST or QRZ, or sent twice.  A
// word shaped as a call is believed once it is framed so on both sides (and
// no different call beside it says the copy is doubtful), or once it has
// been copied twice, or at once when the station already knows it (its log,
// a list of active calls).  Each call waits for the word after it before it
// is weighed.  A call that is followed by a report (5NN, 599) or by DE is the
// station being answered, not the sender, and is never taken.  A stray E or
// T run into the front of a call (the gap before it read short) is dropped
// when the call without it is known or has been copied.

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

 private:
  struct Word {
    std::string text;
    int64_t frame;
  };
  void wordEnded(const Word& word, std::vector<CallHeard>& out);
  void weighPending(const Word* next, int64_t frame, std::vector<CallHeard>& out);
  void believe(const std::string& call, int64_t frame, std::vector<CallHeard>& out);
  std::string asCall(const std::string& word) const;
  bool isKnown(std::string_view call) const { return known_ && known_(call); }
  SpotKind kindNow() const;

  std::function<bool(std::string_view)> known_;
  std::string word_;
  std::deque<std::string> recent_;   // the last words, newest last
  std::string pendingCall_;          // a call waiting for the word after it
  struct Pending {
    bool framedBefore = false;  // CQ, TEST, DE, TU or QRZ just before it
    bool twice = false;         // the same call just before it
    bool contradicted = false;  // another call just before it
  } pending_;
  std::map<std::string, int> copies_;  // unframed copies of each call
};

}  // namespace tavrin
