// Temporary definitions until the receiver lands; deleted by it.
#include "cw/receiver.h"
namespace tavrin {
void receiveMorse(Station&) {}
char decodeElements(const std::string&) { return '*'; }
}  // namespace tavrin
