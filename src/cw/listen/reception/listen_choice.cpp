/*
 * Turns the two setting texts into listening settings, each checked on its own, so an unusable
 * hang adds a message but leaves the listening choice standing.
 */
#include "cw/listen/reception/listen_choice.h"

#include <cerrno>
#include <cstdlib>

namespace tavrin {

ListenSettings chooseListening(const std::string& listen, const std::string& hang, bool audioLine,
                               std::vector<std::string>& messages) {
  ListenSettings settings;
  if (listen == "always") {
    if (audioLine)
      settings.always = true;
    else
      messages.push_back("TAVRIN_LISTEN=always needs the radio's audio as the receive line (TAVRIN_RX=audio or a "
                         "sound file); F9 receives as usual.");
  } else if (!listen.empty()) {
    messages.push_back("TAVRIN_LISTEN=" + listen + ": not a listening (always); F9 receives as usual.");
  }
  if (!hang.empty()) {
    // strtol signals overflow through errno but never clears it, so a stale error would reject a
    // good number.
    errno = 0;
    char* end = nullptr;
    long millis = std::strtol(hang.c_str(), &end, 10);
    // No digits leave end at the start, and "250ms" leaves it at the "m"; both are refused, while
    // 0 and 10000 themselves pass.
    if (errno != 0 || end == hang.c_str() || *end != '\0' || millis < 0 || millis > kLongestListenHangMillis)
      messages.push_back("TAVRIN_LISTEN_HANG=" + hang + ": not a hang time (0 to " +
                         std::to_string(kLongestListenHangMillis) +
                         " milliseconds); two dots plus the audio's latency is used.");
    else
      settings.hangMicros = static_cast<int64_t>(millis) * 1000;
  }
  return settings;
}

}  // namespace tavrin
