/*
 * Splits the text at its last colon into host and port, checks both, and fills the caller's
 * address only when both pass, so a refused text leaves it unchanged.
 */
#include "platform/net/spot_address.h"

#include <cctype>

namespace tavrin {

namespace {

bool parsePort(const std::string& text, int& port) {
  // Five digits at most keep std::stoi within int: "99999" still converts and then fails the range
  // check.
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  port = std::stoi(text);
  return port >= 1 && port <= 65535;
}

}  // namespace

bool parseSpotAddress(const std::string& text, SpotAddress& address, std::string& problem) {
  const std::string expected = "a port (1 to 65535) or HOST:PORT";
  SpotAddress parsed;
  std::string portText = text;
  if (size_t colon = text.rfind(':'); colon != std::string::npos) {
    std::string host = text.substr(0, colon);
    portText = text.substr(colon + 1);
    // "::1" splits into ":" and "1"; the colon left in the host shows an IPv6 address without
    // brackets.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string::npos) {
      problem = "an IPv6 address goes in brackets ([::1]:7300)";
      return false;
    }
    if (host.empty()) {
      problem = "no host before the colon; " + expected;
      return false;
    }
    parsed.host = host;
  }
  if (!parsePort(portText, parsed.port)) {
    problem = "not " + expected;
    return false;
  }
  address = parsed;
  return true;
}

}  // namespace tavrin
