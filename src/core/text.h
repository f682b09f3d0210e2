#pragma once
// Texts that are compared, sent or logged are upper case: the letters a to z
// are converted, every other byte passes unchanged.

#include <string>

namespace tavrin {

inline char upperCaseLetter(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

inline std::string upperCase(std::string text) {
  for (char& ch : text) ch = upperCaseLetter(ch);
  return text;
}

// For what is shown, not compared: a worked call in the band map, a setting's
// word taken in any case.
inline std::string lowerCase(std::string text) {
  for (char& ch : text) ch = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
  return text;
}

}  // namespace tavrin
