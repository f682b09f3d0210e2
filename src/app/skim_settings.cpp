#include "app/skim_settings.h"

#include <cstdlib>

namespace tavrin {

SkimChoice chooseSkimming(std::vector<std::string>& messages) {
  SkimChoice choice;
  const char* iq = std::getenv("TAVRIN_IQ");
  const std::string iqText = iq ? iq : "";
  if (iqText == "on") choice.iq = true;
  else if (!iqText.empty() && iqText != "off")
    messages.push_back("TAVRIN_IQ=" + iqText + ": not on or off; the source is taken as audio");
  const char* scp = std::getenv("TAVRIN_SCP");
  if (scp && *scp) choice.scpPath = scp;
  return choice;
}

}  // namespace tavrin
