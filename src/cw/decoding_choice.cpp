/*
 * Maps the setting's text, matched exactly and in lower case, to a decoding; an empty text gives
 * classic without a message.
 */
#include "cw/decoding_choice.h"

namespace tavrin {

ReceiveDecoding chooseReceiveDecoding(const std::string& setting, std::vector<std::string>& messages) {
  if (setting == "adaptive") return ReceiveDecoding::ADAPTIVE;
  if (!setting.empty() && setting != "classic")
    messages.push_back("TAVRIN_DECODE=" + setting + ": not a decoding (classic or adaptive); classic is used.");
  return ReceiveDecoding::CLASSIC;
}

}  // namespace tavrin
