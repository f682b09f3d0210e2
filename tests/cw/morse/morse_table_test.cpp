// The built-in Morse table as start-up loads it.

#include "cw/morse/morse_table.h"

#include <gtest/gtest.h>

#include "support/sim_station.h"

namespace tavrin {
namespace {

using testing::SimStation;

// Checks the Morse patterns a station holds after start-up, which runs afresh before each test.
// The table is indexed by character code less 32, so A (65) is entry 33 and Z (90) entry 58. One
// test reads the entries directly; the others go through patternOf(), which also has to answer for
// codes outside the table.
class MorseTableTest : public ::testing::Test {
 protected:
  void SetUp() override { s.startUp(); }
  const std::string& pattern(char c) { return patternOf(s.station, static_cast<unsigned char>(c)); }
  SimStation s;
};

TEST_F(MorseTableTest, EntriesAreInCodeOrderFromTheBlank) {
  const auto& table = s.station.morseTable;
  EXPECT_EQ(table[0], "");    // the blank
  EXPECT_EQ(table[1], "");    // !
  EXPECT_EQ(table[2], ".-..-.");  // quotation mark
  EXPECT_EQ(table['A' - 32], ".-");
  EXPECT_EQ(table[58], "--..");  // Z
}

struct PatternCase {
  char ch;
  const char* pattern;
};

TEST_F(MorseTableTest, PatternsOfCharacters) {
  const PatternCase cases[] = {
      {'E', "."},        {'T', "-"},        {'K', "-.-"},       {'Q', "--.-"},     {'0', "-----"},
      {'9', "----."},    {'?', "..--.."},   {'$', "...-..-"},   {'\'', ".----."}, {')', "-.--.-"},
      {',', "--..--"},   {'.', ".-.-.-"},   {'/', "-..-."},     {':', "---..."},  {';', "-.-.-."},
  };
  for (const PatternCase& c : cases) EXPECT_EQ(pattern(c.ch), c.pattern) << c.ch;
}

TEST_F(MorseTableTest, NineCharactersHaveNoPattern) {
  for (char c : std::string("!#%&*+<>@")) EXPECT_EQ(pattern(c), "") << c;
  int empty = 0;
  // Counts over all 58 codes from ! to Z, so the other 49 must have a pattern.
  for (int code = 33; code <= 90; ++code) empty += patternOf(s.station, code).empty();
  EXPECT_EQ(empty, 9);
}

TEST_F(MorseTableTest, SharedAndProsignLikePatterns) {
  EXPECT_EQ(pattern('-'), "-...-");
  EXPECT_EQ(pattern('='), "-...-");
  // The opening parenthesis has the elements of KN.
  EXPECT_EQ(pattern('('), pattern('K') + pattern('N'));
}

TEST_F(MorseTableTest, CodesOutsideTheTableHaveNoPattern) {
  // 32 is the blank, whose entry is empty; 97 and 122 are a and z, so lower case is not folded
  // here.
  for (int code : {-1, 0, 13, 31, 32, 91, 92, 97, 122, 200}) EXPECT_EQ(patternOf(s.station, code), "") << code;
}

}  // namespace
}  // namespace tavrin
