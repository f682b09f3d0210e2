#pragma once
// The calls another station sent, as they stand in what was received: the
// operator takes the working call from the copy instead of typing it.

#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

// The call-shaped words of `copy` that are not the operator's own call
// (`myCall`, portable forms counted as it), each once, newest first, except
// that the call after the latest DE (the one that signed) comes first.
std::vector<std::string> callsInCopy(std::string_view copy, std::string_view myCall);

// Which of them to take: the first, or after `previous` (the one taken by the
// last press) the one before it in the copy, round to the first again.
// Empty when the copy holds none.
std::string nextCallFromCopy(const std::vector<std::string>& calls, const std::string& previous);

}  // namespace tavrin
