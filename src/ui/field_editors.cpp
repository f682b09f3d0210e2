#include "ui/field_editors.h"

#include <cmath>
#include <string>

#include "core/key_reader.h"
#include "core/station.h"
#include "cw/send/keying.h"
#include "ui/working_call.h"

namespace tavrin {

namespace {

constexpr size_t kCallLength = 10;

// Brings a typed number into [low, high] and rounds it to a whole number.
float clampAndRound(double value, float low, float high) {
  float v = static_cast<float>(value);
  if (std::isnan(v) || v < low) v = low;
  if (v > high) v = high;
  return std::floor(v + 0.5f);
}

// Edits a callsign in place at (row, column) until Enter; returns the text as typed.
std::string editCallsign(Station& station, int row, int column) {
  Console& console = station.console;
  std::string text;  // the old value is gone from here on
  for (;;) {
    console.moveCursor(row, column);
    console.writeText(std::string(kCallLength, ' '), true);
    console.moveCursor(row, column);
    console.writeText(text, true);

    station.keyToken = getKeyToken(station);
    const std::string& token = station.keyToken;
    if (token == "ENTER") return text;
    if (token == "BACK") {
      console.beep();
      if (!text.empty()) text.pop_back();
      continue;
    }
    // Longer tokens name keys ("F2", "UP"); a control character (a raw Enter,
    // Backspace, Escape or Tab) would break the log's lines and is no callsign.
    if (token.size() == 1) {
      unsigned char ch = static_cast<unsigned char>(token[0]);
      if (ch >= 32 && ch != 127) text += token;
    }
    if (text.size() > kCallLength) text.clear();
  }
}

// The in-place number entry of the main menu: clear the field, ask in it.
double enterNumberInPlace(Station& station, int row, int column, int width) {
  Console& console = station.console;
  console.moveCursor(row, column);
  console.writeText(std::string(width, ' '));
  console.moveCursor(row, column);
  return Console::numberValue(console.inputLine("", InputKind::NUMBER));
}

}  // namespace

Screen editMyCall(Station& station) {
  std::string text = editCallsign(station, 4, 14);
  station.config.myCall = text.empty() ? "EMPTY " : text + " ";
  return Screen::MAIN_MENU;
}

Screen editWorkingCall(Station& station) {
  takeWorkingCall(station, editCallsign(station, 12, 41));
  // The redrawn menu goes straight into keyboard mode.
  station.menuItem = 13;
  return Screen::MAIN_MENU;
}

Screen enterSpeed(Station& station) {
  setSpeed(station, enterNumberInPlace(station, 12, 69, 7));
  return Screen::MAIN_MENU;
}

Screen enterToneFrequency(Station& station) {
  setToneFrequency(station, enterNumberInPlace(station, 6, 69, 8));
  return Screen::MAIN_MENU;
}

Screen toggleSidetone(Station& station) {
  station.config.sidetoneOn = station.config.sidetoneOn == 0 ? 1 : 0;
  return Screen::MAIN_MENU;
}

void setSpeed(Station& station, double value) {
  station.config.speedWpm = clampAndRound(value, 5, 60);
  computeTiming(station);
}

void setToneFrequency(Station& station, double value) {
  // The frequency does not enter the timing.
  station.config.toneHz = clampAndRound(value, 400, 1200);
}

}  // namespace tavrin
