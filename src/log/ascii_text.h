#pragma once
// Text as an .adi file and log.dat may hold it: ASCII only.  UTF-8 letters
// with a plain form become it ("É" to "E", "ß" to "ss", "Ł" to "L"),
// typographic quotes and dashes their plain ones, and whatever has none
// (a symbol, a letter of another script, a byte that is no UTF-8) "?".

#include <string>

namespace tavrin {

// The text in ASCII; `changed` tells whether anything was replaced.
std::string asciiText(const std::string& text, bool& changed);

// An imported value made safe for a log.dat field as typed text is: ASCII,
// upper case, line breaks and tabs as blanks, other control bytes dropped,
// no blanks at its ends.  (A comma or a leading quote is left to the log's
// writer, which quotes the value.)
std::string loggableText(const std::string& text);

}  // namespace tavrin
