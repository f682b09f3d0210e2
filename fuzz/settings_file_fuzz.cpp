// The tavrin.conf reader on arbitrary text: whatever a hand-edited (or
// wrongly named) file holds, it tells at most a screenful of lines, each
// naming the file, and every value it takes is one line of printable text.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/settings/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  tavrin::SettingsFile file = tavrin::parseSettingsText(text);
  if (file.messages.size() > tavrin::kMostSettingsFileLinesTold + 1) std::abort();
  for (const std::string& message : file.messages)
    if (message.rfind(tavrin::kSettingsFileName, 0) != 0) std::abort();
  for (const tavrin::SettingLine& setting : file.settings) {
    if (!setting.row || setting.line < 1) std::abort();
    for (unsigned char c : setting.value)
      if ((c < 0x20 && c != '\t') || c == 0x7f) std::abort();
  }
  return 0;
}
