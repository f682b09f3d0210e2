#pragma once
// The Morse tree: an element string read as a path down the tree of
// characters, each element choosing one of two branches.

#include <string>

namespace tavrin {

// The character of one element string ("." and "-"): '*' for a path with no
// character, 'X' for one longer than any.
char decodeElements(const std::string& elementString);

}  // namespace tavrin
