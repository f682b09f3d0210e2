/*
 * Checks how a number is spelled on the screen and in a file: both keep at most seven digits and
 * go over to an exponent at 10000000, but the screen form has a sign place in front, a blank
 * behind and no zero before the point.
 */
#include "platform/files/number_form.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

struct NumberCase {
  double value;
  const char* console;  // as written directly to the screen
  const char* file;     // as a number item of cw.dat
};

TEST(NumberForm, ConsoleAndFileForms) {
  const NumberCase cases[] = {
      {0, " 0 ", "0"},
      {14, " 14 ", "14"},
      {888, " 888 ", "888"},
      {6000, " 6000 ", "6000"},
      {-1.62, "-1.62 ", "-1.62"},
      {1.62, " 1.62 ", "1.62"},
      {75, " 75 ", "75"},
      {0.5, " .5 ", "0.5"},
      {-0.5, "-.5 ", "-0.5"},
      {1.25, " 1.25 ", "1.25"},
      {9999999, " 9999999 ", "9999999"},
      {10000000, " 1E+07 ", "1E+07"},
      {25000000, " 2.5E+07 ", "2.5E+07"},
      {12345678, " 1.234568E+07 ", "1.234568E+07"},  // eight digits are rounded to seven
      {1234567.8, " 1234568 ", "1234568"},
      {980392, " 980392 ", "980392"},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(consoleNumber(c.value), c.console) << c.value;
    EXPECT_EQ(fileNumber(c.value), c.file) << c.value;
  }
}

TEST(NumberForm, TextFormHasNoTrailingBlank) {
  EXPECT_EQ(numberText(14), " 14");
  EXPECT_EQ(numberText(-3), "-3");
  // The digits come without the sign place, so 0.75 starts with its point.
  EXPECT_EQ(numberDigits(0.75), ".75");
}

}  // namespace
}  // namespace tavrin
