/*
 * Cuts rows off the front of the text until the rest fits the width, dropping the blanks at each
 * word break.
 */
#include "core/word_wrap.h"

namespace tavrin {

std::vector<std::string> wrapWords(const std::string& text, size_t width) {
  std::vector<std::string> rows;
  std::string rest = text;
  while (rest.size() > width) {
    // The last blank that lets the row end within the width.
    size_t cut = rest.rfind(' ', width);
    if (cut == std::string::npos || cut == 0) {
      rows.push_back(rest.substr(0, width));
      rest.erase(0, width);
      continue;
    }
    std::string row = rest.substr(0, cut);
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
    size_t next = rest.find_first_not_of(' ', cut);
    rest.erase(0, next == std::string::npos ? rest.size() : next);
  }
  // Empty text still gives one empty row; blanks left over after the last break give none.
  if (!rest.empty() || rows.empty()) rows.push_back(rest);
  return rows;
}

}  // namespace tavrin
