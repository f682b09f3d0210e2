#include "cw/listen/skim/call_reader.h"

#include <algorithm>

#include "core/call_sign.h"

namespace tavrin {

namespace {

constexpr size_t kWordsKept = 8;  // how far back a CQ makes the call a CQ

bool oneOf(const std::string& word, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return word == w; });
}

// Words after which a sender's own call comes.
bool framesBefore(const std::string& word) { return oneOf(word, {"CQ", "TEST", "DE", "TU", "QRZ"}); }
// Words that end a sender's own call.
bool framesAfter(const std::string& word) { return oneOf(word, {"K", "KN", "CQ", "TEST", "QRZ"}); }

// A signal report as contests and contacts send it: 5NN, 599, 579, 5N9.
bool isReport(const std::string& word) {
  if (word.size() != 3 || word[0] != '5') return false;
  auto readable = [](char c) { return (c >= '1' && c <= '9') || c == 'N'; };
  return readable(word[1]) && readable(word[2]);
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
// it the station answered.  Otherwise it is sure when framed on both sides
// (QRZ K2XYZ K, TU K2XYZ TEST, DE K2XYZ K), when the same call came just
// before it, when the station knows it, or at its second copy.  Framing on
// one side is not enough: a weak or fading signal's copy read wrong once
// (TU A0E TE for TU EA0E TEST) is framed as often as a right one.  Another
// call just before or after it makes even a framing doubtful (CQ OB0W OK0P
// K: the copies disagree).
void CallReader::weighPending(const Word* next, int64_t frame, std::vector<CallHeard>& out) {
  if (pendingCall_.empty()) return;
  const std::string call = pendingCall_;
  const Pending how = pending_;
  pendingCall_.clear();
  if (next && (isReport(next->text) || next->text == "DE")) return;
  const std::string nextCall = next ? asCall(next->text) : "";
  if (nextCall == call) return;  // the next copy is weighed in its turn, as the second
  const bool contradicted = how.contradicted || !nextCall.empty();
  const bool framed = how.framedBefore && next && framesAfter(next->text);
  const int copies = ++copies_[call];
  if (how.twice || (framed && !contradicted) || isKnown(call) || copies >= 2) believe(call, frame, out);
}

void CallReader::wordEnded(const Word& word, std::vector<CallHeard>& out) {
  weighPending(&word, word.frame, out);
  const std::string before = recent_.empty() ? "" : recent_.back();
  recent_.push_back(word.text);
  if (recent_.size() > kWordsKept) recent_.pop_front();
  const std::string call = asCall(word.text);
  if (call.empty()) return;
  const std::string callBefore = asCall(before);
  pendingCall_ = call;
  pending_.framedBefore = framesBefore(before);
  pending_.twice = callBefore == call;
  pending_.contradicted = !callBefore.empty() && callBefore != call;
}

}  // namespace tavrin
