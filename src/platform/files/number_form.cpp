#include "platform/files/number_form.h"

#include <cmath>
#include <cstdio>

namespace tavrin {

std::string numberDigits(double value) {
  float single = static_cast<float>(value);
  if (single == 0.0f || std::isnan(single)) return "0";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7G", static_cast<double>(single));
  std::string text = buf;
  // %G writes 0.5 and -0.5; the number form drops the zero before the point.
  if (text.rfind("0.", 0) == 0) text.erase(0, 1);
  else if (text.rfind("-0.", 0) == 0) text.erase(1, 1);
  return text;
}

std::string numberText(double value) {
  std::string digits = numberDigits(value);
  return digits[0] == '-' ? digits : " " + digits;
}

std::string consoleNumber(double value) { return numberText(value) + " "; }

std::string fileNumber(double value) {
  std::string digits = numberDigits(value);
  // A whole number below one never occurs in the file, but keep "0.5" readable.
  if (digits[0] == '.') digits = "0" + digits;
  else if (digits.rfind("-.", 0) == 0) digits.insert(1, "0");
  return digits;
}

}  // namespace tavrin
