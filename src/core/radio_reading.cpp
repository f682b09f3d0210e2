/*
 * Places a frequency in its band and decides whether a reading can still be believed. Both answers
 * are text in which empty has a meaning: no band for the one, no objection for the other. No state
 * is kept, so the caller passes the time in.
 */
#include "core/radio_reading.h"

namespace tavrin {

namespace {

// The band table of ADIF 3.1: lower and upper edge in hertz, both included.
struct BandEdges {
  const char* band;
  int64_t lowHz;
  int64_t highHz;
};

// No two ranges overlap, which is why 5M starts one hertz above 6M's upper edge: 54000000 is 6M,
// 54000001 is 5M.
constexpr BandEdges kBands[] = {
    {"2190M", 135700, 137800},
    {"630M", 472000, 479000},
    {"560M", 501000, 504000},
    {"160M", 1800000, 2000000},
    {"80M", 3500000, 4000000},
    {"60M", 5060000, 5450000},
    {"40M", 7000000, 7300000},
    {"30M", 10100000, 10150000},
    {"20M", 14000000, 14350000},
    {"17M", 18068000, 18168000},
    {"15M", 21000000, 21450000},
    {"12M", 24890000, 24990000},
    {"10M", 28000000, 29700000},
    {"8M", 40000000, 45000000},
    {"6M", 50000000, 54000000},
    {"5M", 54000001, 69900000},
    {"4M", 70000000, 71000000},
    {"2M", 144000000, 148000000},
    {"1.25M", 222000000, 225000000},
    {"70CM", 420000000, 450000000},
    {"33CM", 902000000, 928000000},
    {"23CM", 1240000000, 1300000000},
    {"13CM", 2300000000, 2450000000},
    {"9CM", 3300000000, 3500000000},
    {"6CM", 5650000000, 5925000000},
    {"3CM", 10000000000, 10500000000},
    {"1.25CM", 24000000000, 24250000000},
    {"6MM", 47000000000, 47200000000},
    {"4MM", 75500000000, 81000000000},
    {"2.5MM", 119980000000, 123000000000},
    {"2MM", 134000000000, 149000000000},
    {"1MM", 241000000000, 250000000000},
};

}  // namespace

std::string bandForFrequency(int64_t frequencyHz) {
  for (const BandEdges& edges : kBands)
    if (frequencyHz >= edges.lowHz && frequencyHz <= edges.highHz) return edges.band;
  return "";
}

}  // namespace tavrin

namespace tavrin {

std::string unbelievedReading(const RadioReading& reading, int64_t nowMicros) {
  if (!reading.fromRig) return "";
  // Tested before the age, since a failing rig keeps the time of its last good answer and may
  // still look recent.
  if (!reading.problem.empty()) return reading.problem;
  int64_t age = nowMicros - reading.answeredAtMicros;
  // An age of exactly 2000000 passes; 3700000 is told as 3 s.
  if (age <= kStaleReadingMicros) return "";
  return "the rig has not answered for " + std::to_string(age / 1000000) + " s";
}

}  // namespace tavrin
