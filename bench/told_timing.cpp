#include "told_timing.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>

#include "cw/morse/morse_table.h"

namespace tavrin::bench {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Piece {
  size_t start, end;  // samples
  bool mark;          // as keyed
  double strength = 0;  // |sum of the arriving tone against the pitch|
  double heard = 0;     // |sum of the file's samples against the pitch|
  bool decidedMark = false;
};

// The keyed marks: samples above half the peak, runs closer than a cycle of
// the pitch joined.
std::vector<Piece> keyedPieces(const std::vector<float>& keyed, double sampleRate, double pitchHz) {
  float peak = 0;
  for (float s : keyed) peak = std::max(peak, std::fabs(s));
  const size_t cycle = static_cast<size_t>(sampleRate / pitchHz) + 1;
  std::vector<Piece> pieces;
  size_t lastLoud = 0;
  bool any = false;
  for (size_t i = 0; i < keyed.size(); ++i) {
    if (std::fabs(keyed[i]) <= peak / 2) continue;
    if (!any || i - lastLoud > cycle) {
      if (any) pieces.push_back({lastLoud + 1, i, false});
      pieces.push_back({i, i + 1, true});
      any = true;
    }
    pieces.back().end = i + 1;
    lastLoud = i;
  }
  return pieces;
}

// |sum of samples x e^(-j w n)| over the piece.
double matchedMagnitude(const std::vector<float>& samples, const Piece& piece, double step) {
  std::complex<double> sum = 0;
  const std::complex<double> turn = std::polar(1.0, -step);
  std::complex<double> phasor = std::polar(1.0, -step * static_cast<double>(piece.start));
  for (size_t n = piece.start; n < piece.end && n < samples.size(); ++n) {
    sum += static_cast<double>(samples[n]) * phasor;
    phasor *= turn;
    if ((n & 1023) == 0) phasor /= std::abs(phasor);
  }
  return std::abs(sum);
}

double logBesselI0(double x) {
  if (x < 30) return std::log(std::cyl_bessel_i(0.0, x));
  return x - 0.5 * std::log(2 * kPi * x) + std::log1p(1 / (8 * x));
}

// Mark or not: the Rician likelihood of a tone of the told strength against
// noise alone.
bool decideMark(const Piece& piece, double noiseVariance) {
  const double spread = static_cast<double>(piece.end - piece.start) * noiseVariance;
  if (spread <= 0) return piece.heard > piece.strength / 2;
  return logBesselI0(2 * piece.strength * piece.heard / spread) - piece.strength * piece.strength / spread > 0;
}

char characterOf(const std::string& pattern) {
  static const std::map<std::string, char> characters = [] {
    std::map<std::string, char> table;
    for (int i = 0; i < 58; ++i)
      if (*kMorsePatterns[i]) table[kMorsePatterns[i]] = static_cast<char>('!' + i);
    return table;
  }();
  auto found = characters.find(pattern);
  return found == characters.end() ? '*' : found->second;
}

// The decided pieces read with the true unit.
std::string readDecided(const std::vector<Piece>& pieces, double unitSamples) {
  std::vector<std::pair<bool, double>> runs;  // decided level, length in units
  for (const Piece& p : pieces) {
    const double units = static_cast<double>(p.end - p.start) / unitSamples;
    if (!runs.empty() && runs.back().first == p.decidedMark) runs.back().second += units;
    else if (!runs.empty() || p.decidedMark) runs.push_back({p.decidedMark, units});
  }
  std::string text, pattern;
  for (const auto& [mark, units] : runs) {
    if (mark) {
      pattern += units < 2 ? '.' : '-';
      continue;
    }
    if (units < 2) continue;
    text += characterOf(pattern);
    pattern.clear();
    if (units >= 5) text += ' ';
  }
  if (!pattern.empty()) text += characterOf(pattern);
  return text;
}

}  // namespace

std::string readWithToldTiming(const CaseSound& sound, double sampleRate, double pitchHz, float wpm) {
  std::vector<Piece> pieces = keyedPieces(sound.keyed, sampleRate, pitchHz);
  const double step = 2 * kPi * pitchHz / sampleRate;
  for (Piece& p : pieces) {
    p.heard = matchedMagnitude(sound.samples, p, step);
    if (p.mark) p.strength = matchedMagnitude(sound.arriving, p, step);
  }
  // A gap is weighed against a tone as strong, per sample, as the marks on
  // either side of it arrive.
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].mark) continue;
    double perSample = 0;
    int sides = 0;
    for (size_t side : {i - 1, i + 1})
      if (side < pieces.size() && pieces[side].mark)
        perSample += pieces[side].strength / static_cast<double>(pieces[side].end - pieces[side].start), ++sides;
    pieces[i].strength = sides ? perSample / sides * static_cast<double>(pieces[i].end - pieces[i].start) : 0;
  }
  for (Piece& p : pieces) p.decidedMark = decideMark(p, sound.noiseVariance);
  return readDecided(pieces, sampleRate * 1.2 / wpm);
}

}  // namespace tavrin::bench
