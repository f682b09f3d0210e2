#include "cw/send/calibration.h"

#include <cmath>
#include <cstdint>

#include "core/key_reader.h"
#include "core/station.h"
#include "cw/send/keying.h"
#include "cw/send/send_buffer.h"
#include "cw/send/spacing_choice.h"
#include "platform/files/number_form.h"

namespace tavrin {

namespace {

constexpr float kCalibrationWpm = 30;
constexpr int64_t kSettleMicros = 3LL * 1000000LL;
// Accepted strictly between these (single-precision 0.98 and 1.02).
constexpr float kLowestRatio = 0.98f;
constexpr float kHighestRatio = 1.02f;

// The deviation of a run in percent with two decimals, positive when it was
// too fast: INT((1 - ratio) x 10000) / 100, all in single precision.
float errorPercent(float ratio) {
  float hundredths = std::floor((1 - ratio) * 10000.0f);
  return hundredths / 100;
}

void showCalibrationState(Station& station, float run, float ratio) {
  Console& console = station.console;
  printCentred(station, "CALIBRATING TRANSMIT SPEED");
  console.writeText("", true);
  console.writeText("", true);
  if (run != 0)
    console.writeText("Run " + consoleNumber(run) + " error = " + consoleNumber(errorPercent(ratio)) + " %", true);
  else
    console.writeText("", true);
  console.writeText("", true);
}

}  // namespace

void calibrateSpeed(Station& station) {
  StationConfig& config = station.config;
  Devices& devices = station.devices;
  Console& console = station.console;

  // Key writes go to the status register, which drives no line, so the
  // transmitter stays off the air while "PARIS" is keyed.
  const float savedSpeed = config.speedWpm;
  const float savedPort = config.portAddress;
  config.speedWpm = kCalibrationWpm;
  config.portAddress = savedPort + 1;

  float ratio = 0;
  float run = 0;
  for (;;) {
    showCalibrationState(station, run, ratio);
    // Elapsed times come from the monotonic clock, so a wait or a run that
    // spans midnight (when the time of day starts again from 0) is still
    // measured as it really lasted.  The pause sleeps; keys typed meanwhile
    // stay waiting and join the run as type-ahead.
    station.timer.waitUntil(devices.monotonicMicros() + kSettleMicros);

    computeTiming(station);
    station.sendBuffer = "PARIS";
    console.writeText("", true);
    int64_t t0 = devices.monotonicMicros();
    sendBufferedText(station);
    int64_t t1 = devices.monotonicMicros();

    float seconds = static_cast<float>(static_cast<double>(t1 - t0) / 1e6);
    ratio = seconds / parisSecondsAtThirty(station.spacing);
    if (ratio == 0) ratio = 0.1f;
    if (ratio > kLowestRatio && ratio < kHighestRatio) break;
    config.loopsPerSecond = std::floor(config.loopsPerSecond / ratio);
    run += 1;
  }
  config.speedWpm = savedSpeed;
  config.portAddress = savedPort;
}

}  // namespace tavrin
