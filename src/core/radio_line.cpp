#include "core/radio_line.h"

#include <cstdio>

#include "core/station.h"

namespace tavrin {

namespace {

std::string padded(std::string text, int width) {
  text.resize(static_cast<size_t>(width), ' ');
  return text;
}

}  // namespace

std::string shownFrequency(int64_t hz) {
  if (hz <= 0) return "";
  char text[32];
  long long mhz = hz / 1000000, khz = hz / 1000 % 1000;
  if (mhz < 100) std::snprintf(text, sizeof text, "%lld.%03lld.%02lld", mhz, khz, static_cast<long long>(hz / 10 % 100));
  else if (mhz < 1000) std::snprintf(text, sizeof text, "%lld.%03lld.%lld", mhz, khz, static_cast<long long>(hz / 100 % 10));
  else std::snprintf(text, sizeof text, "%lld.%03lld", mhz, khz);
  return text;
}

std::string shownModeAndBand(const RadioReading& reading) {
  if (!reading.problem.empty()) return padded("RIG?", kRadioModeWidth);
  std::string text = reading.mode.empty() ? reading.band : reading.mode + " " + reading.band;
  if (text.size() > static_cast<size_t>(kRadioModeWidth)) text = reading.band;
  return padded(text, kRadioModeWidth);
}

std::string shownFrequencyOf(const RadioReading& reading) {
  if (!reading.problem.empty()) return padded("NO ANSWER", kRadioFrequencyWidth);
  std::string text = shownFrequency(reading.frequencyHz);
  // Right-aligned against the time.
  return std::string(static_cast<size_t>(kRadioFrequencyWidth) - text.size(), ' ') + text;
}

void showRadioOnClockLine(Station& station, bool clockLineDrawn) {
  RadioReading reading = station.radio.reading();
  std::string shown = shownModeAndBand(reading) + shownFrequencyOf(reading);
  bool nothing = shown.find_first_not_of(' ') == std::string::npos;
  // Nothing to show and nothing shown: the row is left as the screen has it.
  if (nothing && station.shownRadio.empty()) return;
  if (!clockLineDrawn && shown == station.shownRadio) return;
  station.console.writeTextAt(1, kRadioModeColumn, shown.substr(0, kRadioModeWidth));
  station.console.writeTextAt(1, kRadioFrequencyColumn, shown.substr(kRadioModeWidth));
  station.shownRadio = nothing ? "" : shown;
}

}  // namespace tavrin
