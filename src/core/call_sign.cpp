#include "core/call_sign.h"

#include <array>

namespace tavrin {

namespace {

bool isLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The ITU allocates every block but the Q series, which holds the service
// abbreviations (QRZ, QRP, QSL) instead of calls, and those beginning with
// 0 or 1.
bool allocatedStart(std::string_view prefix) {
  char first = prefix[0];
  return first != 'Q' && first != '0' && first != '1';
}

// A prefix: one to three letters and digits with a letter among the first
// two (a digit-first block such as 4X or 9A has its letter second).  Three
// letters with no digit are no prefix (the allocations are one or two
// letters, or a digit among them: 3DA, E7): what reads so (EEE5E, ETT5T)
// is noise read as dots and dashes.
bool prefixShaped(std::string_view prefix) {
  if (prefix.empty() || prefix.size() > 3) return false;
  bool digit = false;
  for (char c : prefix) {
    if (!isLetter(c) && !isDigit(c)) return false;
    digit = digit || isDigit(c);
  }
  if (prefix.size() == 3 && !digit) return false;
  if (!isLetter(prefix[0]) && (prefix.size() < 2 || !isLetter(prefix[1]))) return false;
  return allocatedStart(prefix);
}

bool suffixShaped(std::string_view suffix) {
  if (suffix.empty() || suffix.size() > 4) return false;
  for (char c : suffix)
    if (!isLetter(c)) return false;
  return true;
}

// A whole call without portable parts: prefix, the area's digit, suffix.
// The digit is the last digit before the suffix, so 4X4ABC is 4X, 4, ABC
// and E73A is E7, 3, A.
bool baseCallShaped(std::string_view word) {
  if (word.size() < 3 || word.size() > 8) return false;
  size_t suffixStart = word.size();
  while (suffixStart > 0 && isLetter(word[suffixStart - 1])) --suffixStart;
  if (suffixStart < 2 || !isDigit(word[suffixStart - 1])) return false;
  return suffixShaped(word.substr(suffixStart)) && prefixShaped(word.substr(0, suffixStart - 1));
}

// What may stand before the stroke: a prefix, with or without its area's
// digit (EA8/, F/, VE3/, KH6/).
bool portablePrefixShaped(std::string_view part) {
  if (part.empty() || part.size() > 4) return false;
  if (isDigit(part.back()) && part.size() >= 2 && prefixShaped(part.substr(0, part.size() - 1))) return true;
  return prefixShaped(part);
}

// What may stand after the stroke: a call area's digit or a mark.
bool portableSuffixShaped(std::string_view part) {
  constexpr std::array<std::string_view, 6> kMarks = {"P", "M", "MM", "AM", "QRP", "A"};
  if (part.size() == 1 && isDigit(part[0])) return true;
  for (std::string_view mark : kMarks)
    if (part == mark) return true;
  return false;
}

struct Parts {
  std::string_view before, call, after;
  bool shaped = false;
};

Parts splitCall(std::string_view word) {
  Parts parts;
  size_t first = word.find('/');
  if (first == std::string_view::npos) {
    parts.call = word;
    parts.shaped = baseCallShaped(word);
    return parts;
  }
  size_t second = word.find('/', first + 1);
  if (second != std::string_view::npos) {
    // PREFIX/CALL/MARK
    if (word.find('/', second + 1) != std::string_view::npos) return parts;
    parts.before = word.substr(0, first);
    parts.call = word.substr(first + 1, second - first - 1);
    parts.after = word.substr(second + 1);
    parts.shaped = portablePrefixShaped(parts.before) && baseCallShaped(parts.call) &&
                   portableSuffixShaped(parts.after);
    return parts;
  }
  std::string_view left = word.substr(0, first), right = word.substr(first + 1);
  if (baseCallShaped(left) && portableSuffixShaped(right)) {
    parts.call = left;
    parts.after = right;
    parts.shaped = true;
  } else if (portablePrefixShaped(left) && baseCallShaped(right)) {
    parts.before = left;
    parts.call = right;
    parts.shaped = true;
  } else if (baseCallShaped(left) && baseCallShaped(right)) {
    // VP2E/W1AW-like forms where the prefix is itself call-shaped: the
    // longer part is the operator's own call.
    parts.call = right.size() >= left.size() ? right : left;
    parts.shaped = true;
  }
  return parts;
}

}  // namespace

bool looksLikeCall(std::string_view word) { return splitCall(word).shaped; }

std::string_view homeCall(std::string_view word) {
  Parts parts = splitCall(word);
  return parts.shaped ? parts.call : word;
}

}  // namespace tavrin
