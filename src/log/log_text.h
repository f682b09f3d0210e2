#pragma once
// Text rules of the log screens.

#include <string>

namespace tavrin::logtext {

// Letters a to z become upper case; every other byte passes unchanged.
inline std::string upperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace tavrin::logtext
