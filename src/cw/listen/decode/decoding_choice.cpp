/*
 * Compares the setting's text exactly, case included, so "Soft" matches nothing and falls through
 * to BY_SOURCE.
 */
#include "cw/listen/decode/decoding_choice.h"

namespace tavrin {

ReceiveDecoding chooseReceiveDecoding(const std::string& setting, std::vector<std::string>& messages) {
  if (setting == "adaptive") return ReceiveDecoding::ADAPTIVE;
  if (setting == "classic") return ReceiveDecoding::CLASSIC;
  if (setting == "soft") return ReceiveDecoding::SOFT;
  // An empty setting counts as unset and gets the default without a message.
  if (!setting.empty())
    messages.push_back("TAVRIN_DECODE=" + setting + ": not classic, adaptive or soft; the default is used.");
  return ReceiveDecoding::BY_SOURCE;
}

}  // namespace tavrin
