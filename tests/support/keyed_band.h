#pragma once
// A band of CW stations for the skimmer's tests and benchmark: several
// stations, each keyed by ebook2cw (the independent keyer) or by our own
// generator, at 15 to 40 WPM, placed 100 to 400 Hz apart, each at its own
// SNR, some of them fading, calling CQ or running a contest with calls of
// every shape, mixed in white noise.  Rig or wideband audio is one channel;
// I/Q is two (I and Q), the stations either side of the centre.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tavrin::testing {

enum class BandKeyer { EXTERNAL, OWN };

struct BandStation {
  std::string call;
  double pitchHz = 0;     // the audio offset (signed for I/Q)
  float wpm = 25;
  float snrDb = 0;        // key-down tone power over the noise in 2500 Hz
  bool fading = false;
  BandKeyer keyer = BandKeyer::EXTERNAL;
  std::vector<std::string> overs;  // what it sends, over by over
  std::string text;       // every over, joined by blanks
  std::vector<std::string> calledCalls;  // the calls it answers (no station sends them as its own)
  std::vector<double> ownCallEnds;       // seconds: where each copy of its own call ends in the band
};

struct BandPlan {
  double sampleRate = 8000;
  bool iq = false;
  double lowestHz = 300, highestHz = 3000;  // where stations are put (signed for I/Q)
  int stations = 12;
  double closestHz = 100, farthestHz = 400; // between neighbours
  float slowestWpm = 15, fastestWpm = 40;
  std::vector<float> snrsDb = {-6, 0, 6, 12, 20, 0};  // taken in turn
  int fadingEvery = 5;          // one station in this many fades
  int oversEach = 3;
  bool ownKeyerToo = true;      // every other station keyed by our generator
  uint32_t seed = 1;
};

struct KeyedBand {
  double sampleRate = 8000;
  int channels = 1;
  std::vector<float> samples;   // interleaved when channels > 1
  std::vector<BandStation> stations;
  double seconds() const { return static_cast<double>(samples.size()) / channels / sampleRate; }
};

// Keys the band, ebook2cw working in `folder`; false with the reason.
bool keyBand(const BandPlan& plan, const std::string& folder, KeyedBand& band, std::string& reason);

// A random call of one of the shapes amateurs use, portable forms included.
std::string randomCall(std::mt19937& random);

}  // namespace tavrin::testing
