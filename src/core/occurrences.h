#pragma once
// How many times a text occurs in another, overlapping occurrences included
// ("AA" twice in "AAA"), in one pass over the longer text whatever the two
// hold: a notes field of a hundred megabytes is read once, not once for
// every place the text might begin.

#include <cstdint>
#include <string_view>

namespace tavrin {

uint64_t countOccurrences(std::string_view haystack, std::string_view needle);

}  // namespace tavrin
