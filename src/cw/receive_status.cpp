/*
 * Turns the receiver's figures and unit length into one row of text, rewritten at most once per
 * period. update() gathers the figures and the speed, receiveStatusText() formats them, and
 * finish() blanks the row. shown_ links the two ends: it records that the row was written and so
 * needs clearing.
 */
#include "cw/receive_status.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cw/receiver.h"
#include "platform/console.h"
#include "platform/devices.h"

namespace tavrin {

namespace {

constexpr int kBarCells = 8;
constexpr float kDbPerCell = 3;

// The receiver's unit in passes as words per minute: a unit lasts 1.2 / wpm
// seconds, and a pass lasts receivePassStartMicros(5) / 5 microseconds.
float wpmOfUnit(float rxUnit) {
  // One pass alone would round to 2 microseconds; five make a whole 12, giving 2.4. A unit of
  // 20000 passes then lasts 48000 microseconds, which is 25 WPM.
  const double passMicros = receivePassStartMicros(5) / 5.0;
  return rxUnit > 0 ? static_cast<float>(1.2e6 / (rxUnit * passMicros)) : 0.0f;
}

}  // namespace

std::string receiveStatusText(const ReceiveFigures& figures, float wpm) {
  std::string text;
  char part[64];
  if (figures.fromAudio) {
    if (figures.toneFound) {
      // 14 dB gives 4.67, rounded to 5 cells; the clamp keeps both string lengths below from going
      // negative.
      int cells = std::clamp(static_cast<int>(std::lround(figures.levelDb / kDbPerCell)), 0, kBarCells);
      std::snprintf(part, sizeof part, "RX %d Hz  SNR %d dB  [%s%s]", static_cast<int>(std::lround(figures.pitchHz)),
                    static_cast<int>(std::lround(figures.snrDb)), std::string(cells, '#').c_str(),
                    std::string(kBarCells - cells, '.').c_str());
      text = part;
    } else {
      text = "RX --- Hz  no tone yet";
    }
  }
  if (wpm > 0) {
    std::snprintf(part, sizeof part, "%s%d WPM", text.empty() ? "RX " : "  ", static_cast<int>(std::lround(wpm)));
    text += part;
  }
  return text;
}

bool ReceiveStatus::update(int64_t nowMicros, float rxUnit, int characters) {
  if (nowMicros < nextMicros_) return false;
  // Set before the window check, so a refused update also waits out the period.
  nextMicros_ = nowMicros + kReceiveStatusPeriodMicros;
  // Only above the operating window, where the row is otherwise empty.
  if (console_.screen().windowTop() != kReceiveStatusRow + 1) return false;
  ReceiveFigures figures;
  if (ReceiveLineSource* line = devices_.receiveLine()) figures = line->figures();
  float wpm = characters >= kCharactersBeforeSpeed ? wpmOfUnit(rxUnit) : 0.0f;
  std::string text = receiveStatusText(figures, wpm);
  if (text.empty() && !shown_) return false;
  console_.writeRowText(kReceiveStatusRow, text);
  shown_ = true;
  return true;
}

void ReceiveStatus::finish() {
  if (!shown_) return;
  console_.writeRowText(kReceiveStatusRow, "");
  shown_ = false;
}

}  // namespace tavrin
