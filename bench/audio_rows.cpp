/*
 * Builds the main table of cases and the words printed for them. The cases leave here without text
 * or seed, and with the station speed at 0, meaning the sender's. The naming functions work from a
 * case's fields alone, so rows added elsewhere can use them too.
 */
#include "audio_rows.h"

#include <cstdio>

#include "cw/listen/decode/decoding_choice.h"

namespace tavrin::bench {

// An empty choice selects the default; messages from the choosing are dropped.
ReceiveDecoding defaultDecoding() {
  std::vector<std::string> messages;
  return chooseReceiveDecoding("", messages);
}

const char* readingName(ReceiveDecoding decoding) {
  if (decoding == ReceiveDecoding::BY_SOURCE) return "soft";  // the reading for audio when none is chosen
  for (const Reading& r : kReadings)
    if (r.decoding == decoding) return r.name;
  return "default";
}

// Returns 84 rows, grouped by condition in the order pushed: 52 plain, 12 fading, 12 with a
// neighbour, 4 hand-sent and 4 weighted.
std::vector<AudioCase> benchCases() {
  std::vector<AudioCase> cases;
  const Keying keyings[] = {Keying::EXTERNAL, Keying::OWN};
  for (Keying k : keyings)
    for (double rate : {48000.0, 8000.0})
      for (double snr : {kClean, 10.0, 3.0, 0.0, -3.0, -6.0, -8.0, -10.0})
        cases.push_back({k, Condition::PLAIN, 25, rate, snr});
  for (Keying k : keyings)
    for (float wpm : {15.0f, 35.0f})
      for (double snr : {3.0, -6.0, -10.0}) cases.push_back({k, Condition::PLAIN, wpm, 48000, snr});
  for (double pitch : {450.0, 1000.0})
    for (double rate : {48000.0, 8000.0})
      for (double snr : {3.0, -6.0}) cases.push_back({Keying::OWN, Condition::PLAIN, 25, rate, snr, pitch});
  for (Condition fading : {Condition::QSB, Condition::RAYLEIGH})
    for (Keying k : keyings) {
      cases.push_back({k, fading, 25, 48000, 0});
      cases.push_back({k, fading, 25, 48000, -3});
      cases.push_back({k, fading, 25, 8000, 0});
    }
  for (double stronger : {0.0, 6.0})
    for (Keying k : keyings) {
      // The zero before the strength is the pitch, which leaves the keying's own in force; without
      // it the strength would be taken as a pitch.
      cases.push_back({k, Condition::NEIGHBOUR, 25, 48000, 0, 0, stronger});
      cases.push_back({k, Condition::NEIGHBOUR, 25, 48000, -3, 0, stronger});
      cases.push_back({k, Condition::NEIGHBOUR, 25, 8000, 0, 0, stronger});
    }
  for (double rate : {48000.0, 8000.0})
    for (double snr : {0.0, -6.0}) cases.push_back({Keying::OWN, Condition::HAND, 25, rate, snr});
  for (float weight : {0.7f, 1.3f})
    for (double snr : {0.0, -6.0}) {
      // The constructor takes no weight, so it is set before the case is copied into the list.
      AudioCase c{Keying::OWN, Condition::WEIGHTED, 25, 48000, snr};
      c.weight = weight;
      cases.push_back(c);
    }
  return cases;
}

std::string conditionName(const AudioCase& c) {
  char text[24];
  switch (c.condition) {
    case Condition::PLAIN: return "plain";
    case Condition::QSB: return "qsb";
    case Condition::RAYLEIGH: return "rayleigh";
    case Condition::NEIGHBOUR:
      // The offset is named only when it differs from the usual one: 60 Hz at -6 dB prints
      // qrm60hz-6db, while 150 Hz at 6 dB prints qrm+6db.
      if (c.neighbourOffsetHz != kNeighbourOffsetHz)
        std::snprintf(text, sizeof text, "qrm%.0fhz%+.0fdb", c.neighbourOffsetHz, c.neighbourDb);
      else
        std::snprintf(text, sizeof text, "qrm+%.0fdb", c.neighbourDb);
      return text;
    case Condition::CRASHES: return "crashes";
    case Condition::NOISE_ALONE: return c.crashes ? "noise+crash" : "noise";
    case Condition::SSB_FILTER: return "ssb-filter";
    case Condition::CW_FILTER: return "cw-filter";
    case Condition::HAND: std::snprintf(text, sizeof text, "hand%.0f%%", kHandJitter * 100); return text;
    case Condition::WEIGHTED: std::snprintf(text, sizeof text, "weight%.1f", c.weight); return text;
  }
  // Every listed condition returns above, so a new one without its own case would print an empty
  // name.
  return "";
}

std::string keyingName(Keying keying) { return keying == Keying::EXTERNAL ? "ebook2cw" : "own"; }

std::string snrText(const AudioCase& c) {
  char text[16];
  // Tested first, since a clean case would otherwise print its marker value of 99 as a ratio.
  if (c.clean()) return "clean";
  std::snprintf(text, sizeof text, "%.0f", c.snrDb);
  return text;
}

}  // namespace tavrin::bench
