// The cw.dat reader on arbitrary text: parsing and the clamping that follows
// must hold for whatever a hand-edited file contains, and the file written
// from the result must parse again.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/config.h"
#include "core/station.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  tavrin::StationConfig config;
  tavrin::parseConfigText(text, config);
  tavrin::sanitizeConfig(config);
  tavrin::StationConfig again;
  if (!tavrin::parseConfigText(tavrin::configFileText(config), again)) std::abort();
  return 0;
}
