/*
 * Maps the paging keys to a step, then applies it to the configured speed, element timing and
 * screen.
 */
#include "cw/send/speed_keys.h"

#include <algorithm>
#include <string>

#include "core/station.h"
#include "cw/send/keying.h"
#include "platform/files/number_form.h"

namespace tavrin {

namespace {
constexpr float kSlowestWpm = 5;
constexpr float kFastestWpm = 60;
// Where the main screen shows the speed, and how wide the shown text may be.
constexpr int kSpeedRow = 12;
constexpr int kSpeedColumn = 69;
constexpr size_t kSpeedWidth = 10;
}  // namespace

int speedStepOfKey(const std::string& key) {
  switch (scanCodeOf(key)) {
    case scan::PGUP: return 1;
    case scan::PGDN: return -1;
    default: return 0;
  }
}

void stepSpeed(Station& station, int step) {
  StationConfig& config = station.config;
  // At the limits a step is cut short: 59 up gives 60, and the next down 58.
  config.speedWpm = std::clamp(config.speedWpm + static_cast<float>(step) * kSpeedStepWpm, kSlowestWpm, kFastestWpm);
  // Keying reads the stored step counts, not the speed itself.
  computeTiming(station);
  std::string shown = numberText(config.speedWpm) + " WPM";
  // The padding wipes what a longer earlier text left.
  shown.resize(kSpeedWidth, ' ');
  station.console.writeTextAt(kSpeedRow, kSpeedColumn, shown);
}

}  // namespace tavrin
