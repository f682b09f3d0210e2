#pragma once
// The program's one way of writing numbers: single precision, at most seven
// significant digits, no trailing zeros, no 0 before the point (.5), and
// exponent form from ten million on (1E+07).

#include <string>

namespace tavrin {

// The digits alone: "14", "-1.62", ".5", "1E+07".
std::string numberDigits(double value);
// As the console writes a number: a blank or a minus sign, then the digits,
// then one blank (" 14 ", "-1.62 ").
std::string consoleNumber(double value);
// As a number turned into text first: a blank or a minus sign, then the digits (" 14").
std::string numberText(double value);
// The form of a number item in cw.dat: "888", "-3", "1E+07".
std::string fileNumber(double value);

}  // namespace tavrin
