#pragma once
// The settings of the skimmer's source and calls: TAVRIN_IQ (on: a
// two-channel source is I and Q) and TAVRIN_SCP (a file of active calls,
// one a line).

#include <string>
#include <vector>

#include "platform/settings/setting_table.h"

namespace tavrin {

struct SkimSource {
  bool iq = false;
  std::string scpPath;  // empty: none
};

// From the settings read; what cannot be used is told in `messages` and left out.
SkimSource chooseSkimSource(const SettingValues& values, std::vector<std::string>& messages);

}  // namespace tavrin
