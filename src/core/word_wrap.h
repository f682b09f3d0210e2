#pragma once
// A message too long for one row broken into rows at word boundaries, as an
// operator reads it; a word longer than a whole row (a long path) is the one
// thing broken inside.

#include <string>
#include <vector>

namespace tavrin {

std::vector<std::string> wrapWords(const std::string& text, size_t width);

}  // namespace tavrin
