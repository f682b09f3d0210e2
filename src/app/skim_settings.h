#pragma once
// The settings the skimmer reads beside TAVRIN_RX's kind of source:
// TAVRIN_IQ (on: a two-channel source is I and Q) and TAVRIN_SCP (a file of
// active calls, one a line).  Read here in one place.

#include <string>
#include <vector>

namespace tavrin {

struct SkimChoice {
  bool iq = false;
  std::string scpPath;  // empty: none
};

// From the environment; what cannot be used is told in `messages` and left out.
SkimChoice chooseSkimming(std::vector<std::string>& messages);

}  // namespace tavrin
