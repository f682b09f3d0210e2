#include "core/occurrences.h"

#include <vector>

namespace tavrin {

uint64_t countOccurrences(std::string_view haystack, std::string_view needle) {
  if (needle.empty() || haystack.size() < needle.size()) return 0;
  // For each length of the needle's start, the longest proper start of it
  // that is also its end (Knuth, Morris and Pratt): after a match or a
  // mismatch the search goes on from there instead of stepping back.
  std::vector<size_t> border(needle.size(), 0);
  for (size_t i = 1, k = 0; i < needle.size(); ++i) {
    while (k > 0 && needle[i] != needle[k]) k = border[k - 1];
    if (needle[i] == needle[k]) ++k;
    border[i] = k;
  }
  uint64_t count = 0;
  for (size_t i = 0, matched = 0; i < haystack.size(); ++i) {
    while (matched > 0 && haystack[i] != needle[matched]) matched = border[matched - 1];
    if (haystack[i] == needle[matched]) ++matched;
    if (matched == needle.size()) {
      ++count;
      matched = border[matched - 1];  // overlapping: the next may begin inside this one
    }
  }
  return count;
}

}  // namespace tavrin
