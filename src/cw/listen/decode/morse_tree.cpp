// The Morse tree decoder: an element string read as a path down the Morse
// tree, each element choosing one of two branches.  The leaves of each depth
// are laid out in one fixed text, so the path's binary value (dash = 1, first
// element most significant) is the position of the character in that text.

#include <array>
#include <string_view>

#include "cw/listen/decode/morse_tree.h"

namespace tavrin {

namespace {

// Leaves of depth 2 to 5; "*" is a combination with no character here.
constexpr std::array<std::string_view, 4> kTreeTexts = {
    "IANM",
    "SURWDKGO",
    "HVF*L*PJBXCYZQ**",
    "54*3***2*******16-/*****7***8*90",
};

// 1 plus the string read as a base-2 number, a dash being 1.
int treeIndexOf(const std::string& elementString) {
  int value = 0;
  for (char element : elementString) value = value * 2 + (element == '-' ? 1 : 0);
  return value + 1;
}

}  // namespace

char decodeElements(const std::string& elementString) {
  size_t length = elementString.size();
  if (length == 1) return elementString == "." ? 'E' : 'T';
  if (length >= 2 && length <= 5) return kTreeTexts[length - 2][treeIndexOf(elementString) - 1];
  if (length == 6) {
    switch (treeIndexOf(elementString)) {
      case 52: return ',';
      case 22: return '.';
      case 13: return '?';
      default: return '*';
    }
  }
  return 'X';
}

}  // namespace tavrin
