/*
 * Builds the table of real-band rows: 14 for each keying, then two of noise alone. The shared
 * settings come from the header, and fields the constructor does not take are set on a case before
 * it is added.
 */
#include "band_conditions.h"

namespace tavrin::bench {

std::vector<AudioCase> bandCases() {
  std::vector<AudioCase> cases;
  for (Keying k : {Keying::EXTERNAL, Keying::OWN}) {
    cases.push_back({k, Condition::RAYLEIGH, 25, 48000, 6});
    for (double rate : {48000.0, 8000.0}) cases.push_back({k, Condition::CRASHES, 25, rate, 6});
    for (double rate : {48000.0, 8000.0}) {
      AudioCase close{k, Condition::NEIGHBOUR, 25, rate, 0, 0, kCloseNeighbourDb};
      close.neighbourOffsetHz = kCloseNeighbourOffsetHz;
      cases.push_back(close);
    }
    for (const FarSpeed& far : kFarSpeeds)
      for (double snr : {0.0, -6.0}) {
        // The sender's speed keys the file and the station's is set apart: the first pair is sent
        // at 35 WPM to a station set to 20.
        AudioCase c{k, Condition::PLAIN, far.senderWpm, 48000, snr};
        c.stationWpm = far.stationWpm;
        cases.push_back(c);
      }
    cases.push_back({k, Condition::SSB_FILTER, 25, 48000, -6});
    cases.push_back({k, Condition::CW_FILTER, 25, 48000, -6});
    cases.push_back({k, Condition::PLAIN, 25, 48000, -12});
  }
  for (bool crashes : {false, true}) {
    AudioCase noise{Keying::OWN, Condition::NOISE_ALONE, 25, 48000, 6};
    noise.crashes = crashes;
    noise.text = kNoiseAloneOver;
    cases.push_back(noise);
  }
  // Must follow the last addition, or later rows would miss the mark.
  for (AudioCase& c : cases) c.bandRow = true;
  return cases;
}

}  // namespace tavrin::bench
