#include <gtest/gtest.h>

#include <string>

#include "cw/listen/decode/morse_tree.h"
#include "cw/morse/morse_table.h"

namespace tavrin {
namespace {

struct DecodeCase {
  const char* elements;
  char expected;
};

class DecodeElements : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeElements, GivesTheCharacterOfTheTreePath) {
  EXPECT_EQ(decodeElements(GetParam().elements), GetParam().expected) << GetParam().elements;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeElements,
    ::testing::Values(
        // One element each.
        DecodeCase{".", 'E'}, DecodeCase{"-", 'T'},
        // Punctuation the tree texts hold, and the three six-element characters.
        DecodeCase{"-..-.", '/'}, DecodeCase{"-...-", '-'}, DecodeCase{"--..--", ','},
        DecodeCase{".-.-.-", '.'}, DecodeCase{"..--..", '?'},
        // Paths with no character: gaps in the tree texts.
        DecodeCase{"..--", '*'}, DecodeCase{".-.-", '*'}, DecodeCase{"---.", '*'}, DecodeCase{"----", '*'},
        DecodeCase{".-.-.", '*'}, DecodeCase{"...-.", '*'}, DecodeCase{".....-", '*'},
        // Six-element patterns the transmit table keys but the decoder does not know.
        DecodeCase{"---...", '*'}, DecodeCase{"-.-.-.", '*'}, DecodeCase{".----.", '*'},
        DecodeCase{"-.--.-", '*'}, DecodeCase{"------", '*'}, DecodeCase{"......", '*'},
        // Seven and more elements.
        DecodeCase{"...-..-", 'X'}, DecodeCase{".......", 'X'}, DecodeCase{"--------", 'X'},
        DecodeCase{"-.-.-.-.-.-.", 'X'}));

// Every letter and digit comes back from the pattern the transmitter keys for it.
TEST(DecodeElementsTable, LettersAndDigitsDecodeToThemselves) {
  for (char ch : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) {
    std::string pattern = kMorsePatterns[ch - 33];
    ASSERT_FALSE(pattern.empty()) << ch;
    EXPECT_EQ(decodeElements(pattern), ch) << pattern;
  }
}

}  // namespace
}  // namespace tavrin
