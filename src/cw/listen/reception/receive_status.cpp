#include "cw/listen/reception/receive_status.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/station.h"

namespace tavrin {

namespace {

constexpr int kBarCells = 8;
constexpr float kDbPerCell = 3;
// No band is this quiet: beyond it the noise measured is the audio's own
// rounding (a tone over digital silence reads 160 dB and more), so the
// figure says only that the noise is too low to measure.
constexpr float kMostSnrDb = 60;

std::string snrText(float snrDb) {
  if (snrDb > kMostSnrDb) return ">" + std::to_string(static_cast<int>(kMostSnrDb));
  return std::to_string(static_cast<int>(std::lround(snrDb)));
}

double dotMicrosAt(float wpm) { return 1.2e6 / std::max(1.0f, wpm); }

// A decoded speed beyond these is the decoder lost in noise, not the sender:
// the line's own reading is shown then.
constexpr float kSlowestDecodedWpm = 5;
constexpr float kFastestDecodedWpm = 99;

}  // namespace

std::string receiveStatusText(const ReceiveFigures& figures, float wpm) {
  std::string text;
  char part[96];
  if (figures.fromAudio) {
    if (figures.toneFound) {
      int cells = std::clamp(static_cast<int>(std::lround(figures.levelDb / kDbPerCell)), 0, kBarCells);
      std::snprintf(part, sizeof part, "RX %d Hz  SNR %s dB  [%s%s]", static_cast<int>(std::lround(figures.pitchHz)),
                    snrText(figures.snrDb).c_str(), std::string(cells, '#').c_str(),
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

ReceiveStatus::ReceiveStatus(Station& station)
    : station_(station), speed_(dotMicrosAt(station.config.speedWpm)) {}

void ReceiveStatus::lineChanged(const LineChange& change) {
  // As the receiver sees it: anything but the idle reading is a mark.
  bool mark = change.reading != station_.rxIdleLevel;
  if (mark && markStart_ < 0) {
    markStart_ = change.micros;
    if (spaceStart_ >= 0) speed_.addSpace(static_cast<double>(change.micros - spaceStart_));
  } else if (!mark && markStart_ >= 0) {
    speed_.addMark(static_cast<double>(change.micros - markStart_));
    markStart_ = -1;
    spaceStart_ = change.micros;
  }
}

void ReceiveStatus::update(int64_t nowMicros, float decodedWpm) {
  if (nowMicros < nextMicros_) return;
  nextMicros_ = nowMicros + kReceiveStatusPeriodMicros;
  Console& console = station_.console;
  // Only above the operating window, where the row is otherwise empty.
  if (console.screen().windowTop() != kReceiveStatusRow + 1) return;
  ReceiveFigures figures;
  if (ReceiveLineSource* line = station_.devices.receiveLine()) figures = line->figures();
  const bool decoded = decodedWpm >= kSlowestDecodedWpm && decodedWpm <= kFastestDecodedWpm;
  float wpm = decoded                               ? decodedWpm
              : speed_.marks() >= kMarksBeforeSpeed ? static_cast<float>(1.2e6 / speed_.unit())
                                                    : 0.0f;
  std::string text = receiveStatusText(figures, wpm);
  if (text.empty() && !shown_) return;
  text.resize(kColumns, ' ');
  console.writeTextAt(kReceiveStatusRow, 1, text);
  shown_ = true;
}

void ReceiveStatus::finish() {
  if (!shown_) return;
  station_.console.writeTextAt(kReceiveStatusRow, 1, std::string(kColumns, ' '));
  shown_ = false;
}

}  // namespace tavrin
