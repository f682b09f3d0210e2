/*
 * Turns the I/Q setting into a flag, on only for exactly "on", and passes the list's path through
 * without opening it.
 */
#include "app/skim_settings.h"

namespace tavrin {

SkimSource chooseSkimSource(const SettingValues& values, std::vector<std::string>& messages) {
  SkimSource choice;
  if (values.iq == "on") choice.iq = true;
  else if (!values.iq.empty() && values.iq != "off")
    messages.push_back("TAVRIN_IQ=" + values.iq + ": not on or off; the source is taken as audio");
  choice.scpPath = values.scp;
  return choice;
}

}  // namespace tavrin
