/*
 * Turns the text of a rig setting into either a rigctld address or a model, device and optional
 * baud rate. The text is cut at its colons, the first part picks the form, and numbers must pass a
 * digit and range check. The first check that fails ends the parse with a message.
 */
#include "platform/rig/rig_setting.h"

#include <vector>

namespace tavrin {

namespace {

// Empty parts are kept, so even empty text gives one part and parts[0] exists.
std::vector<std::string> splitAtColons(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) return parts;
    start = colon + 1;
  }
}

// A whole number from `least` to `most`, or -1.
int wholeNumber(const std::string& text, int least, int most) {
  // Nine digits at most fit an int, so stoi cannot throw.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  int value = std::stoi(text);
  return value >= least && value <= most ? value : -1;
}

}  // namespace

bool parseRigSetting(const std::string& text, RigSetting& setting, std::string& message) {
  // Starts from the defaults; a refused text may leave this partly filled, with -1 for the failed
  // number.
  setting = RigSetting{};
  const std::string forms = " (MODEL:DEVICE[:BAUD], for example 3073:/dev/ttyUSB0:19200, or rigctld[:HOST[:PORT]])";
  std::vector<std::string> parts = splitAtColons(text);
  if (parts[0] == "rigctld") {
    setting.viaRigctld = true;
    if (parts.size() > 3) {
      message = "TAVRIN_RIG=" + text + ": too many parts" + forms;
      return false;
    }
    // "rigctld::4533" keeps the default host and sets the port; "rigctld:host:" is refused for its
    // empty port.
    if (parts.size() > 1 && !parts[1].empty()) setting.host = parts[1];
    if (parts.size() > 2 && (setting.port = wholeNumber(parts[2], 1, 65535)) < 0) {
      message = "TAVRIN_RIG=" + text + ": \"" + parts[2] + "\" is no port number";
      return false;
    }
    return true;
  }
  if (parts.size() < 2 || parts.size() > 3) {
    message = "TAVRIN_RIG=" + text + ": not a rig" + forms;
    return false;
  }
  if ((setting.model = wholeNumber(parts[0], 1, 99999999)) < 0) {
    message = "TAVRIN_RIG=" + text + ": \"" + parts[0] + "\" is no rig model number (rigctl -l lists them)";
    return false;
  }
  setting.device = parts[1];
  if (setting.device.empty()) {
    message = "TAVRIN_RIG=" + text + ": no device" + forms;
    return false;
  }
  if (parts.size() == 3 && (setting.baud = wholeNumber(parts[2], 300, 4000000)) < 0) {
    message = "TAVRIN_RIG=" + text + ": \"" + parts[2] + "\" is no baud rate";
    return false;
  }
  return true;
}

}  // namespace tavrin
