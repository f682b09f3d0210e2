#pragma once
// What a typed character stands for in keyboard mode: the punctuation keys
// that stand for prosigns, in the send buffer's notation, and every other
// character as itself.

#include <string>

namespace tavrin {

inline std::string textOfTypedKey(char key) {
  switch (key) {
    case '[': return "\\KN";
    case ']': return "\\SK";
    case '{': return "\\AR";
    case '}': return "\\AS";
    case '|': return "\\AA";
    default: return std::string(1, key);
  }
}

}  // namespace tavrin
