// Which copied words are shaped as calls, and whose call a portable form is.

#include "core/call_sign.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrin {
namespace {

struct ShapeCase {
  const char* word;
  bool call;
};

class CallShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(CallShapeTest, TellsCallsFromTheWordsAroundThem) {
  EXPECT_EQ(looksLikeCall(GetParam().word), GetParam().call) << GetParam().word;
}

INSTANTIATE_TEST_SUITE_P(
    Words, CallShapeTest,
    ::testing::Values(
        // Calls of every shape: one- to three-character prefixes, digit-first blocks.
        ShapeCase{"W1AW", true}, ShapeCase{"K2XYZ", true}, ShapeCase{"HB9ABC", true}, ShapeCase{"4X4ABC", true},
        ShapeCase{"3DA0RU", true}, ShapeCase{"E73A", true}, ShapeCase{"2E0XYZ", true}, ShapeCase{"9A1AA", true},
        ShapeCase{"JA1ABCD", true}, ShapeCase{"JA1ABCDE", false}, ShapeCase{"A61AB", true}, ShapeCase{"S50A", true},
        // Portable forms.
        ShapeCase{"EA8/OH2ABC", true}, ShapeCase{"W3LPL/4", true}, ShapeCase{"K2XYZ/P", true},
        ShapeCase{"VE3/W1AW", true}, ShapeCase{"F/OH2ABC", true}, ShapeCase{"KH6/K2XYZ/P", true},
        ShapeCase{"K2XYZ/QRP", true}, ShapeCase{"K2XYZ/X", false}, ShapeCase{"K2XYZ/", false},
        ShapeCase{"/K2XYZ", false}, ShapeCase{"A/B/C/D", false},
        // What is sent around calls: reports, Q-codes, words, numbers.
        ShapeCase{"5NN", false}, ShapeCase{"599", false}, ShapeCase{"CQ", false}, ShapeCase{"TEST", false},
        ShapeCase{"QRZ", false}, ShapeCase{"TU", false}, ShapeCase{"73", false}, ShapeCase{"DE", false},
        ShapeCase{"UR", false}, ShapeCase{"R", false}, ShapeCase{"", false}, ShapeCase{"EEEEE", false},
        // Noise read as dots and dashes: three letters before the digit are no prefix.
        ShapeCase{"EEE5E", false}, ShapeCase{"ETT5T", false}, ShapeCase{"TIE5EE", false}, ShapeCase{"GB2RS", true},
        // Blocks no country holds: the Q series, a leading 0 or 1.
        ShapeCase{"Q1ABC", false}, ShapeCase{"0A1AA", false}, ShapeCase{"1A0KM", false},
        ShapeCase{"k2xyz", false}, ShapeCase{"K2XYZ?", false}));

TEST(HomeCallTest, IsTheCallThePortableFormBelongsTo) {
  EXPECT_EQ(homeCall("EA8/OH2ABC"), "OH2ABC");
  EXPECT_EQ(homeCall("OH2ABC/P"), "OH2ABC");
  EXPECT_EQ(homeCall("W3LPL/4"), "W3LPL");
  EXPECT_EQ(homeCall("KH6/K2XYZ/P"), "K2XYZ");
  EXPECT_EQ(homeCall("K2XYZ"), "K2XYZ");
  EXPECT_EQ(homeCall("5NN"), "5NN");
}

}  // namespace
}  // namespace tavrin
