#include "core/spot_tuning.h"

#include <cmath>

#include "core/radio_reading.h"
#include "core/spot.h"

namespace tavrin {

int audioSenseOfRigMode(const std::string& rigMode) {
  // The inverted forms are named so by the rig library: CWR, RTTYR, LSB, PKTLSB, ECSSLSB.
  if (rigMode == "CWR" || rigMode == "RTTYR") return -1;
  if (rigMode.size() >= 3 && rigMode.compare(rigMode.size() - 3, 3, "LSB") == 0) return -1;
  return 1;
}

int64_t zeroBeatDialHz(const Spot& spot, const RadioReading& now, float toneHz) {
  if (!now.fromRig || now.frequencyHz <= 0) return 0;
  const int sense = audioSenseOfRigMode(now.rigMode);
  double dial = spot.dialKnown ? spot.frequencyKhz * 1000.0 - sense * toneHz
                               // Heard before the dial was known: heard on the dial as it stands.
                               : static_cast<double>(now.frequencyHz) + sense * (spot.pitchHz - toneHz);
  return dial > 0 ? std::llround(dial) : 0;
}

}  // namespace tavrin
