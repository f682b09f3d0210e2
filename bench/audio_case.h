#pragma once
// One file of the audio benchmark: who keys it, what the air does to it, how
// loud the noise is and how the station that reads it is set; and what the
// reading made of it.

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::bench {

constexpr double kClean = 99;               // an SNR that means no noise at all
constexpr double kOwnPitchHz = 700;
// Off the round figures so that no speed keys whole cycles per element: the
// external keyer's restarted phase then jumps between elements.
constexpr double kExternalPitchHz = 620;
constexpr float kSidetoneHz = 800;          // where the pitch search starts, away from every searched pitch
constexpr double kNeighbourOffsetHz = 150;  // the neighbour of the qrm rows

enum class Keying { OWN, EXTERNAL };
enum class Condition {
  PLAIN, QSB, RAYLEIGH, NEIGHBOUR, HAND, WEIGHTED,
  CRASHES,      // static crashes over white noise
  NOISE_ALONE,  // no signal at all: what is printed is all wrong
  SSB_FILTER,   // heard through a receiver's speech filter
  CW_FILTER,    // heard through a receiver's narrow CW filter
};

struct AudioCase {
  AudioCase(Keying keying, Condition condition, float wpm, double sampleRate, double snrDb, double pitchHz = 0,
            double neighbourDb = 0)
      : keying(keying), condition(condition), wpm(wpm), sampleRate(sampleRate), snrDb(snrDb), pitchHz(pitchHz),
        neighbourDb(neighbourDb) {}
  Keying keying;
  Condition condition;
  float wpm;
  double sampleRate;
  double snrDb;
  double pitchHz = 0;       // 0: the keying's own pitch
  double neighbourDb = 0;   // the neighbour's strength over the wanted signal
  double neighbourOffsetHz = kNeighbourOffsetHz;
  bool crashes = false;     // noise alone: with static crashes in it
  float weight = 1;
  float stationWpm = 0;     // the station's own speed, the receiver's first guess; 0: the sender's
  bool bandRow = false;     // a row of the real band's table (left out of the first-character figure)
  uint32_t seed = 0;
  std::string text;
  bool clean() const { return snrDb >= kClean; }
  double pitch() const { return pitchHz > 0 ? pitchHz : keying == Keying::EXTERNAL ? kExternalPitchHz : kOwnPitchHz; }
  // The operator tunes the wanted station to the sidetone pitch when another is near.
  float operatorPitch() const { return condition == Condition::NEIGHBOUR ? static_cast<float>(pitch()) : kSidetoneHz; }
  // Steady white noise and nothing else: the told-timing receiver's rows.
  bool whiteNoise() const { return condition == Condition::PLAIN && !clean(); }
};

struct AudioResult {
  bool ran = false;
  std::string skipped;  // why not
  size_t errors = 0;
  size_t referenceLength = 0;
  std::string received;
  bool firstRight = false;
  float shownPitch = 0;
  float shownSnr = 0;
  std::vector<float> shownWpm;  // row 20's speed at each look (0: none shown)
  double limitCerPercent = -1;     // the told-timing receiver on the same file (-1: not for this row)
  double ownSpeedCerPercent = -1;  // the same file read by a station set to the sender's speed (-1: not asked)
  double cerPercent() const { return referenceLength ? 100.0 * errors / referenceLength : 0; }
};

// The sound of a case in its parts, as written to the file: the wanted
// signal keyed clean (its timing), the same as it arrives (faded), and the
// variance of the white noise added to each sample.
struct CaseSound {
  std::vector<float> samples;  // what the file holds
  std::vector<float> keyed;
  std::vector<float> arriving;
  double noiseVariance = 0;
};

}  // namespace tavrin::bench
