#pragma once
// Where the spot server listens: a port on the loopback interface, or a
// host (a name or an address, IPv6 in brackets) and a port.

#include <string>

namespace tavrin {

struct SpotAddress {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port (for tests; a setting always names one)
};

// "7300", "0.0.0.0:7300", "localhost:7300", "[::1]:7300".  False, with the
// reason in `problem`, for anything else (a port outside 1 to 65535, an
// empty host).
bool parseSpotAddress(const std::string& text, SpotAddress& address, std::string& problem);

}  // namespace tavrin
