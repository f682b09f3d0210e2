#pragma once
// The Morse patterns of the characters "!" (33) to "Z" (90), and entry 0 for the blank.

#include <string>

namespace tavrin {

struct Station;

// The 58 patterns of the built-in table, in code order ("!" first).
extern const char* const kMorsePatterns[58];
void loadMorseTable(Station& station);
// The pattern of a character code from 32 to 90 ("" outside that range).
const std::string& patternOf(const Station& station, int code);

}  // namespace tavrin
