// The terminal key decoder on arbitrary bytes arriving in arbitrary pieces:
// every key it gives is one character or NUL plus a scan code, and nothing is
// held back once the escape delay has run out.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/terminal/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tavrin::KeyDecoder decoder;
  int64_t now = 1000000;
  size_t i = 0;
  while (i < size) {
    // The first byte of each piece says how long the piece is and how much later it comes.
    size_t length = data[i] % 8 + 1;
    now += (data[i] >> 3) * 7000;
    ++i;
    if (length > size - i) length = size - i;
    decoder.feed(std::string_view(reinterpret_cast<const char*>(data + i), length), now);
    i += length;
    for (const std::string& key : decoder.takeKeys(now)) {
      bool one = key.size() == 1;
      bool extended = key.size() == 2 && key[0] == '\0';
      if (!one && !extended) std::abort();
    }
  }
  now += tavrin::KeyDecoder::DEFAULT_ESCAPE_DELAY_MICROS + 1;
  decoder.takeKeys(now);
  if (decoder.pendingDeadline() != -1) std::abort();
  return 0;
}
