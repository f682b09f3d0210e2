// Counting a text's occurrences, overlapping ones included, in one pass: the
// same counts as trying every starting place, and a long field whose every
// place nearly matches is read once.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "core/occurrences.h"

namespace tavrin {
namespace {

// The plain way, trying every place: the measure the one-pass count is held to.
uint64_t countAtEveryPlace(const std::string& haystack, const std::string& needle) {
  if (needle.empty() || haystack.size() < needle.size()) return 0;
  uint64_t count = 0;
  for (size_t p = 0; p + needle.size() <= haystack.size(); ++p)
    count += std::memcmp(haystack.data() + p, needle.data(), needle.size()) == 0;
  return count;
}

TEST(Occurrences, CountsOverlappingOccurrences) {
  struct Case {
    const char* haystack;
    const char* needle;
    uint64_t count;
  };
  const Case cases[] = {
      {"AAAA", "AAA", 2},   {"AAAA", "A", 4},       {"ABABABA", "ABA", 3}, {"FRONT ONTARIO", "ONT", 2},
      {"AABAAAB", "AAB", 2}, {"ABC", "ABCD", 0},    {"", "A", 0},          {"ABC", "", 0},
      {"ABCABD", "ABD", 1},  {"AAAAAAAAB", "AAAB", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(countOccurrences(c.haystack, c.needle), c.count) << c.needle << " in " << c.haystack;
    EXPECT_EQ(countAtEveryPlace(c.haystack, c.needle), c.count) << c.needle << " in " << c.haystack;
  }
}

TEST(Occurrences, AgreesWithEveryPlaceOnRandomTextsOfFewLetters) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> letter(0, 2), length(0, 40), needleLength(1, 6);
  for (int round = 0; round < 5000; ++round) {
    std::string haystack, needle;
    for (int i = length(random); i > 0; --i) haystack += static_cast<char>('A' + letter(random));
    for (int i = needleLength(random); i > 0; --i) needle += static_cast<char>('A' + letter(random));
    ASSERT_EQ(countOccurrences(haystack, needle), countAtEveryPlace(haystack, needle)) << needle << " in " << haystack;
  }
}

TEST(Occurrences, FieldOfOneLetterWithANearMatchAtEveryPlace) {
  // Every place holds the needle but for its last letter: the plain way
  // compares almost the whole needle at each of them.
  const std::string field(1 << 22, 'A');
  const std::string needle = std::string(79, 'A') + "B";
  EXPECT_EQ(countOccurrences(field, needle), 0u);
  EXPECT_EQ(countOccurrences(field + "B", needle), 1u);
  EXPECT_EQ(countOccurrences(field, std::string(79, 'A')), field.size() - 78);
}

}  // namespace
}  // namespace tavrin
