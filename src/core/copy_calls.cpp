/*
 * Picks other stations' calls out of received text by scanning its words from last to first, then
 * steps through the resulting list one call at a time, wrapping at its end.
 */
#include "core/copy_calls.h"

#include <algorithm>

#include "core/call_sign.h"

namespace tavrin {

namespace {

std::vector<std::string_view> wordsOf(std::string_view text) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < text.size()) {
    size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}

std::string_view trimmed(std::string_view text) {
  size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

}  // namespace

std::vector<std::string> callsInCopy(std::string_view copy, std::string_view myCall) {
  std::string_view mine = trimmed(myCall);
  std::string_view myHome = mine.empty() ? mine : homeCall(mine);
  std::vector<std::string_view> words = wordsOf(copy);
  std::vector<std::string> calls;
  auto add = [&](std::string_view word, bool first) {
    std::string call(word);
    if (std::find(calls.begin(), calls.end(), call) != calls.end()) return;
    calls.insert(first ? calls.begin() : calls.end(), std::move(call));
  };
  bool signer = false;
  for (size_t i = words.size(); i-- > 0;) {
    std::string_view word = words[i];
    // Comparing home calls drops portable forms too: with OH2ABC as myCall, OH2ABC/P is skipped. A
    // blank myCall excludes nothing.
    if (!looksLikeCall(word) || (!myHome.empty() && homeCall(word) == myHome)) continue;
    // Only the latest DE before an accepted call moves it to the front: "K2XYZ DE W1AW HB9ABC"
    // gives W1AW, HB9ABC, K2XYZ.
    bool afterDe = i > 0 && words[i - 1] == "DE";
    if (afterDe && !signer) {
      signer = true;
      // A call sent again after its DE is already listed, and add() would leave it where it
      // stands, so it is removed first.
      calls.erase(std::remove(calls.begin(), calls.end(), std::string(word)), calls.end());
      add(word, true);
      continue;
    }
    add(word, false);
  }
  return calls;
}

std::string nextCallFromCopy(const std::vector<std::string>& calls, const std::string& previous) {
  if (calls.empty()) return "";
  auto at = std::find(calls.begin(), calls.end(), previous);
  // A previous call that is no longer listed, or is the last one, leads back to the front.
  if (at == calls.end() || at + 1 == calls.end()) return calls.front();
  return *(at + 1);
}

}  // namespace tavrin
