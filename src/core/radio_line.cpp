#include "core/radio_line.h"

#include <cstdio>

#include "core/row_note.h"
#include "core/station.h"

namespace tavrin {

namespace {

// Cuts as well as pads: the callers rely on getting exactly `width` characters.
std::string padded(std::string text, int width) {
  text.resize(static_cast<size_t>(width), ' ');
  return text;
}

}  // namespace

std::string shownFrequency(int64_t hz) {
  if (hz <= 0) return "";
  char text[32];
  long long mhz = hz / 1000000, khz = hz / 1000 % 1000;
  // 14025000 Hz gives 14, 025 and 00, so "14.025.00"; 144050000 Hz gives "144.050.0", again nine
  // characters. Digits below the last one shown are dropped, not rounded.
  if (mhz < 100) std::snprintf(text, sizeof text, "%lld.%03lld.%02lld", mhz, khz, static_cast<long long>(hz / 10 % 100));
  else if (mhz < 1000) std::snprintf(text, sizeof text, "%lld.%03lld.%lld", mhz, khz, static_cast<long long>(hz / 100 % 10));
  else std::snprintf(text, sizeof text, "%lld.%03lld", mhz, khz);
  return text;
}

std::string shownModeAndBand(const RadioReading& reading, bool stale) {
  if (!reading.problem.empty()) return padded("RIG?", kRadioModeWidth);
  if (stale) return padded("STALE", kRadioModeWidth);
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

namespace {

// A rig that stops answering is told on row 20 with the reason, once each
// time it fails, while operating (row 1 only has room for RIG? NO ANSWER).
void tellRigProblem(Station& station, const RadioReading& reading) {
  if (reading.problem.empty()) {
    station.toldRigProblem.clear();
    return;
  }
  if (reading.problem == station.toldRigProblem || !station.bottomWindowActive) return;
  station.toldRigProblem = reading.problem;
  std::string note = "RIG? " + reading.problem;
  if (note.size() > static_cast<size_t>(kColumns)) {
    // The whole of it in the window, where it can take more than one row.
    station.pendingReport = note;
    note = note.substr(0, kColumns - 3) + "...";
  }
  showRowNote(station, note);
}

}  // namespace

void showRadioOnClockLine(Station& station) {
  RadioReading reading = station.radio.reading();
  if (station.rigInUse) tellRigProblem(station, reading);
  bool stale = !unbelievedReading(reading, station.devices.monotonicMicros()).empty();
  const std::string wanted[2] = {shownModeAndBand(reading, stale), shownFrequencyOf(reading)};
  const int columns[2] = {kRadioModeColumn, kRadioFrequencyColumn};
  std::string rowText = station.console.screen().rowText(1);
  std::string shown;
  for (int field = 0; field < 2; ++field) {
    size_t width = wanted[field].size();
    std::string now = rowText.substr(static_cast<size_t>(columns[field] - 1), width);
    std::string before = station.shownRadio.size() == kRadioModeWidth + kRadioFrequencyWidth
                             ? station.shownRadio.substr(field == 0 ? 0 : kRadioModeWidth, width)
                             : std::string(width, ' ');
    // Blank cells, or what was shown here before: the row is the clock
    // line's.  Anything else a screen wrote there itself is left alone.
    bool ours = now.find_first_not_of(' ') == std::string::npos || now == before;
    if (ours && now != wanted[field]) station.console.writeTextAt(1, columns[field], wanted[field]);
    shown += wanted[field];
  }
  station.shownRadio = shown;
}

}  // namespace tavrin
