#include "cw/generate/signal_generator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <random>

#include "cw/morse/morse_table.h"

namespace tavrin {

namespace {

// A Gaussian from a generator whose sequence the standard fixes, so that a
// seed gives the same stream with any library.
class Jitter {
 public:
  explicit Jitter(uint32_t seed) : engine_(seed) {}
  double gaussian() {
    if (haveSpare_) {
      haveSpare_ = false;
      return spare_;
    }
    double u1 = (static_cast<double>(engine_()) + 0.5) / 4294967296.0;
    double u2 = (static_cast<double>(engine_()) + 0.5) / 4294967296.0;
    double radius = std::sqrt(-2.0 * std::log(u1));
    double angle = 2.0 * 3.14159265358979323846 * u2;
    spare_ = radius * std::sin(angle);
    haveSpare_ = true;
    return radius * std::cos(angle);
  }
  uint32_t next() { return engine_(); }
  // Even in [low, high]; draws nothing when the range is one value, so that
  // fixed lengths leave the rest of the sequence as it was.
  double between(double low, double high) {
    if (high <= low) return low;
    return low + (high - low) * (static_cast<double>(engine_()) / 4294967295.0);
  }

 private:
  std::mt19937 engine_;
  double spare_ = 0;
  bool haveSpare_ = false;
};

// Builds the segments from lengths in seconds, rounding the running time (not
// each length) to microseconds so that no error builds up.
class StreamBuilder {
 public:
  void add(int level, double seconds) {
    int64_t startMicros = std::llround(timeSeconds_ * 1e6);
    timeSeconds_ += seconds;
    int64_t duration = std::llround(timeSeconds_ * 1e6) - startMicros;
    if (duration <= 0) return;
    if (!segments_.empty() && segments_.back().level == level) segments_.back().durationMicros += duration;
    else segments_.push_back({level, duration});
  }
  std::vector<LineSegment> take() { return std::move(segments_); }

 private:
  double timeSeconds_ = 0;
  std::vector<LineSegment> segments_;
};

std::string patternOfCharacter(char ch) {
  unsigned char code = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(ch)));
  if (code < 33 || code > 90) return "";
  return kMorsePatterns[code - 33];
}

}  // namespace

std::vector<LineSegment> generateKeyedStream(const KeyedStreamOptions& options) {
  Jitter jitter(options.seed);
  StreamBuilder stream;
  const double weightUnits = options.weight - 1.0;
  // Each length gets its own jitter, and never goes below a tenth of a unit.
  auto jittered = [&](double units, double unitSeconds) {
    double value = units + (options.jitter > 0 ? options.jitter * jitter.gaussian() : 0.0);
    return std::max(0.1, value) * unitSeconds;
  };

  size_t speedChangeAt = options.text.find(' ', options.text.size() / 2);
  if (speedChangeAt == std::string::npos) speedChangeAt = options.text.size();

  stream.add(0, options.leadInSeconds);
  double gapUnits = 0;  // key-up still owed before the next mark
  double unitSeconds = 1.2 / options.startWpm;
  for (size_t i = 0; i < options.text.size(); ++i) {
    float wpm = i < speedChangeAt ? options.startWpm : options.endWpm;
    unitSeconds = 1.2 / wpm;
    // Farnsworth: the time a standard word leaves over at the overall speed
    // is shared out over its 19 units of letter and word gaps.
    double gapScale = 1;
    if (options.overallWpm > 0 && options.overallWpm < wpm) {
      double stretchSeconds = (60.0 * wpm - 37.2 * options.overallWpm) / (wpm * options.overallWpm) / 19.0;
      gapScale = stretchSeconds / unitSeconds;
    }
    char ch = options.text[i];
    if (ch == ' ') {
      // The letter gap already owed becomes a word gap.
      gapUnits = gapScale * jitter.between(options.wordGapMin, options.wordGapMax);
      continue;
    }
    std::string pattern = patternOfCharacter(ch);
    double dashUnits = jitter.between(options.dashUnitsMin, options.dashUnitsMax);
    for (char element : pattern) {
      if (gapUnits > 0) stream.add(0, jittered(gapUnits - weightUnits, unitSeconds));
      stream.add(1, jittered((element == '.' ? 1.0 : dashUnits) + weightUnits, unitSeconds));
      gapUnits = 1;
    }
    if (!pattern.empty()) gapUnits = gapScale * jitter.between(options.letterGapMin, options.letterGapMax);
  }
  stream.add(0, options.tailUnits * unitSeconds);
  return stream.take();
}

std::string receiveFileText(const std::vector<LineSegment>& segments) {
  std::string text;
  char line[64];
  for (const LineSegment& s : segments) {
    std::snprintf(line, sizeof line, "%d %.3f\n", s.level, static_cast<double>(s.durationMicros) / 1000.0);
    text += line;
  }
  return text;
}

std::string qsoText(uint32_t seed, size_t length) {
  static const char* const kWords[] = {
      "CQ",   "DE",  "K",    "KN",  "BK",   "R",    "TNX",  "FER",   "CALL", "UR",  "RST",  "599",
      "579",  "559", "NAME", "IS",  "QTH",  "NR",   "HR",   "ES",    "WX",   "CLOUDY", "SUNNY", "TEMP",
      "20C",  "RIG", "ANT",  "DIPOLE", "YAGI", "PWR", "100W", "5W",  "FB",   "OM",  "GM",   "GE",
      "73",   "SOLID", "CPY", "PSE", "AGN",  "QSL",  "VIA",  "BURO",  "HW?",  "QRZ?", "73.",  "TNX,",
      "JOHN", "ANNA", "PETE", "BERLIN", "OSLO", "DENVER", "QRS", "QRM", "QSB", "GL", "CUL", "SK",
  };
  static const char* const kPrefixes[] = {"W", "K", "N", "DL", "G", "F", "VE", "JA", "OH", "SM", "PA", "EA", "VK"};
  constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];
  constexpr size_t kPrefixCount = sizeof kPrefixes / sizeof kPrefixes[0];
  Jitter random(seed);
  std::string text;
  while (text.size() < length) {
    if (!text.empty()) text += ' ';
    if (random.next() % 4 == 0) {
      // A callsign: prefix, digit, two or three letters, sometimes a portable mark.
      std::string call = kPrefixes[random.next() % kPrefixCount];
      call += static_cast<char>('0' + random.next() % 10);
      int letters = 2 + static_cast<int>(random.next() % 2);
      for (int i = 0; i < letters; ++i) call += static_cast<char>('A' + random.next() % 26);
      if (random.next() % 6 == 0) call += "/P";
      text += call;
    } else {
      text += kWords[random.next() % kWordCount];
    }
  }
  return text;
}

size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> previous(b.size() + 1), current(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    std::swap(previous, current);
  }
  return previous[b.size()];
}

}  // namespace tavrin
