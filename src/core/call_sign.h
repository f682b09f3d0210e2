#pragma once
// Calls as amateurs send them.  A call is a prefix of one to three letters
// and digits from a block the ITU allocates (W, HB, 4X, 3DA, E7), the call
// area's digit, and a suffix of one to four letters: W1AW, HB9ABC, 4X4ABC,
// 3DA0RU.  Portable forms put a prefix before it (EA8/OH2ABC, VE3/W1AW) or a
// district or mark after it (W3LPL/4, K2XYZ/P, /M, /MM, /AM, /QRP).  Words
// are taken in upper case, as the decoders print them.

#include <string_view>

namespace tavrin {

// True when `word` is shaped as an amateur call, portable forms included.
bool looksLikeCall(std::string_view word);

// The call a portable form belongs to: "EA8/OH2ABC" and "OH2ABC/P" give
// "OH2ABC", "W3LPL/4" gives "W3LPL"; a plain call is itself.  A word that is
// not call-shaped is returned whole.
std::string_view homeCall(std::string_view word);

}  // namespace tavrin
