#include "cw/listen/skim/call_reader.h"

#include <algorithm>

#include "core/call_sign.h"

namespace tavrin {

namespace {

constexpr size_t kWordsKept = 8;  // how far back a CQ makes the call a CQ
constexpr int kLeadOverNeighbour = 2;  // copies a call must lead one a letter from it by

// A signal report as contests and contacts send it: 5NN, 599, 579, 5N9;
// also with a stray E or T run into its front (T5NN).
bool isReport(const std::string& word) {
  if (word.size() == 4 && (word[0] == 'T' || word[0] == 'E')) return isReport(word.substr(1));
  if (word.size() != 3 || word[0] != '5') return false;
  auto readable = [](char c) { return (c >= '1' && c <= '9') || c == 'N'; };
  return readable(word[1]) && readable(word[2]);
}

// Whether two calls are one letter apart: one changed, added or dropped.
bool oneApart(const std::string& a, const std::string& b) {
  if (a == b || (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > 1) return false;
  size_t i = 0, j = 0, differences = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] == b[j]) {
      ++i, ++j;
      continue;
    }
    if (++differences > 1) return false;
    if (a.size() > b.size()) ++i;
    else if (b.size() > a.size()) ++j;
    else ++i, ++j;
  }
  return differences + (a.size() - i) + (b.size() - j) == 1;
}

}  // namespace

CallReader::CallReader(std::function<bool(std::string_view)> known) : known_(std::move(known)) {}

void CallReader::add(char character, int64_t frame, std::vector<CallHeard>& out) {
  if (character != ' ') {
    word_.push_back(character);
    return;
  }
  if (word_.empty()) return;
  Word ended{word_, frame};
  word_.clear();
  wordEnded(ended, out);
}

void CallReader::finish(int64_t frame, std::vector<CallHeard>& out) {
  if (!word_.empty()) add(' ', frame, out);
  weighPending(nullptr, frame, out);
  recent_.clear();
}

// A call is taken as the word, or as the word without a stray E or T run
// into its front when that one is the call the station knows or has copied.
std::string CallReader::asCall(const std::string& word) const {
  if (isReport(word)) return std::string();  // T5NN is shaped as a call
  const bool whole = looksLikeCall(word);
  if (word.size() > 3 && (word[0] == 'T' || word[0] == 'E')) {
    const std::string rest = word.substr(1);
    if (looksLikeCall(rest) && (isKnown(rest) || copies_.count(rest)) && !(whole && isKnown(word))) return rest;
  }
  return whole ? word : std::string();
}

SpotKind CallReader::kindNow() const {
  for (const std::string& word : recent_)
    if (word == "CQ" || word == "TEST") return SpotKind::Cq;
  return SpotKind::De;
}

void CallReader::believe(const std::string& call, int64_t frame, std::vector<CallHeard>& out) {
  out.push_back({call, kindNow(), frame});
}

// The call waiting for the word after it.  A report or DE after it makes
// it the station answered.  Otherwise it is sure at its second copy (the
// same call just before it counts), or at once when the station knows it.
// A framing word beside a single copy is not enough: a weak or fading
// signal's call read wrong once (TU A0E TE for TU EA0E TEST, DE I2MIE K for
// DE I2OE K) is framed as often as one read right, and operators send their
// call twice in every CQ.
void CallReader::weighPending(const Word* next, int64_t frame, std::vector<CallHeard>& out) {
  if (pendingCall_.empty()) return;
  const std::string call = pendingCall_;
  const bool twice = pendingTwice_;
  pendingCall_.clear();
  if (next && (isReport(next->text) || next->text == "DE")) return;
  if (next && asCall(next->text) == call) return;  // the next copy is weighed in its turn, as the second
  const int copies = ++copies_[call];
  if (isKnown(call) || ((twice || copies >= 2) && outnumbersItsNeighbours(call))) believe(call, frame, out);
}

// A call read twice is still doubtful while a call one letter from it was
// read nearly as often on the channel: a fading signal can bust the same
// letter twice (U5RU/P twice for K5RU/P once), or lose a portable part
// (KD8DVW for KD8DVW/0, LU7PCNX for LU7PCN/P).  It is sure once it leads by
// two copies.
bool CallReader::outnumbersItsNeighbours(const std::string& call) const {
  const int mine = std::max(2, copies_.count(call) ? copies_.at(call) : 0);
  const std::string home(homeCall(call));
  for (const auto& [other, count] : copies_) {
    if (other == call) continue;
    const std::string otherHome(homeCall(other));
    const bool near = oneApart(other, call) || otherHome == home || oneApart(otherHome, home);
    if (near && count + kLeadOverNeighbour > mine) return false;
  }
  return true;
}

void CallReader::wordEnded(const Word& word, std::vector<CallHeard>& out) {
  weighPending(&word, word.frame, out);
  const std::string before = recent_.empty() ? "" : recent_.back();
  recent_.push_back(word.text);
  if (recent_.size() > kWordsKept) recent_.pop_front();
  const std::string call = asCall(word.text);
  if (call.empty()) return;
  pendingCall_ = call;
  pendingTwice_ = asCall(before) == call;
}

}  // namespace tavrin
