#include "platform/ports/simulated_port.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tavrin {

bool SimulatedPort::isControlRegister(int address) {
  // The control registers of the three parallel ports the program offers.
  return address == 956 + 2 || address == 888 + 2 || address == 632 + 2;
}

void SimulatedPort::writeRegister(int address, int value) {
  registers_[address] = value;
  if (recording_) writes_.push_back({clock_.monotonicMicros(), address, value});
}

int SimulatedPort::registerValue(int address) const {
  auto it = registers_.find(address);
  return it == registers_.end() ? 0 : it->second;
}

void SimulatedPort::setControlReading(int reading) {
  otherBits_ = reading & 0xFE;
  initialLevel_ = reading & 1;
}

void SimulatedPort::setReceiveScript(std::vector<LineSegment> segments) {
  script_ = std::move(segments);
  segmentEnds_.clear();
  int64_t total = 0;
  for (const LineSegment& s : script_) {
    total += std::max<int64_t>(0, s.durationMicros);
    segmentEnds_.push_back(total);
  }
  scriptStart_ = -1;
  segmentCursor_ = 0;
}

int SimulatedPort::lineLevel() {
  if (script_.empty() || controlReads_ <= 1) return initialLevel_;
  int64_t now = clock_.monotonicMicros();
  if (scriptStart_ < 0) scriptStart_ = now;
  int64_t t = now - scriptStart_;
  // The receiver reads the line every few microseconds, so the segment is
  // nearly always the one of the last read or the next: step from there, and
  // search only when time has gone back.
  size_t i = segmentCursor_;
  if (i > 0 && t < segmentEnds_[i - 1]) {
    i = static_cast<size_t>(std::upper_bound(segmentEnds_.begin(), segmentEnds_.end(), t) - segmentEnds_.begin());
  }
  while (i < segmentEnds_.size() && segmentEnds_[i] <= t) ++i;
  segmentCursor_ = i;
  if (i == segmentEnds_.size()) return 0;
  return script_[i].level ? 1 : 0;
}

int SimulatedPort::levelAtScriptTime(int64_t t) const {
  size_t i = static_cast<size_t>(std::upper_bound(segmentEnds_.begin(), segmentEnds_.end(), t) - segmentEnds_.begin());
  if (i == segmentEnds_.size()) return 0;
  return script_[i].level ? 1 : 0;
}

// The line as the script drives it: its changes are the segment ends where
// the level differs, counted from the moment the script started.
class ScriptedReceiveLine : public LineChanges {
 public:
  ScriptedReceiveLine(SimulatedPort& port, Clock& clock, int address)
      : port_(port), clock_(clock), control_(SimulatedPort::isControlRegister(address)) {
    opening_ = {clock_.monotonicMicros(), port_.readRegister(address)};
  }

  std::optional<LineChange> changeAfter(int64_t afterMicros, int64_t& knownUntilMicros) override {
    knownUntilMicros = clock_.monotonicMicros();
    std::optional<LineChange> next = nextChange(afterMicros);
    if (next && next->micros > knownUntilMicros) return std::nullopt;
    return next;
  }

  int64_t nextScheduledChange(int64_t afterMicros) override {
    std::optional<LineChange> next = nextChange(afterMicros);
    return next ? next->micros : kNoChangeKnown;
  }

 private:
  std::optional<LineChange> nextChange(int64_t afterMicros) const {
    if (afterMicros < opening_.micros) return opening_;
    // A script that has not started (no reading yet, or no script) keeps the line still.
    if (!control_ || port_.script_.empty() || port_.scriptStart_ < 0) return std::nullopt;
    const std::vector<int64_t>& ends = port_.segmentEnds_;
    int64_t t = afterMicros - port_.scriptStart_;
    for (auto it = std::upper_bound(ends.begin(), ends.end(), t); it != ends.end();
         it = std::upper_bound(it, ends.end(), *it)) {
      int level = port_.levelAtScriptTime(*it);
      if (level != port_.levelAtScriptTime(*it - 1))
        return LineChange{port_.scriptStart_ + *it, port_.otherBits_ | level};
    }
    return std::nullopt;
  }

  SimulatedPort& port_;
  Clock& clock_;
  bool control_;
  LineChange opening_;
};

std::unique_ptr<LineChanges> SimulatedPort::openReceiveLine(Clock& clock, int address) {
  return std::make_unique<ScriptedReceiveLine>(*this, clock, address);
}

int SimulatedPort::readRegister(int address) {
  if (!isControlRegister(address)) return registerValue(address);
  ++controlReads_;
  return otherBits_ | lineLevel();
}

bool SimulatedPort::loadReceiveFile(const std::string& path, std::vector<LineSegment>& out,
                                    std::string& error) {
  std::string text;
  bool whole = false;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    whole = !std::ferror(file);  // a folder opens, but does not read
    std::fclose(file);
  }
  if (!whole) {
    error = "TAVRIN_RX: cannot open " + path;
    return false;
  }
  return parseReceiveText(text, path, out, error);
}

namespace {

// The next blank-separated word of a line, from `at` on; "" at the line's end.
std::string nextWord(const std::string& line, size_t& at) {
  size_t start = line.find_first_not_of(" \t", at);
  if (start == std::string::npos) {
    at = line.size();
    return "";
  }
  size_t end = line.find_first_of(" \t", start);
  if (end == std::string::npos) end = line.size();
  at = end;
  return line.substr(start, end - start);
}

// A plain decimal number, the whole word: digits with a point and an exponent
// where wanted; no "inf", "nan" or hexadecimal.
bool plainNumber(const std::string& word, double& value) {
  if (word.empty() || word.find_first_not_of("0123456789.eE+-") != std::string::npos) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(word.c_str(), &end);
  return end == word.c_str() + word.size() && end != word.c_str();
}

}  // namespace

bool SimulatedPort::parseReceiveText(const std::string& text, const std::string& name, std::vector<LineSegment>& out,
                                     std::string& error) {
  std::istringstream in(text);
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::string where = "TAVRIN_RX: " + name + " line " + std::to_string(lineNumber) + ": ";
    size_t at = 0;
    std::string levelWord = nextWord(line, at), millisWord = nextWord(line, at);
    double level = 0, millis = 0;
    if (!plainNumber(levelWord, level) || !plainNumber(millisWord, millis)) {
      error = where + "expected \"<level> <milliseconds>\"";
      return false;
    }
    if (level != 0 && level != 1) {
      error = where + "the level " + levelWord + " is neither 0 (space) nor 1 (mark)";
      return false;
    }
    if (!std::isfinite(millis) || millis < 0 || millis > kLongestSegmentMillis) {
      char longest[32];
      std::snprintf(longest, sizeof longest, "%.0f", kLongestSegmentMillis);
      error = where + "the length " + millisWord + " is out of range (0 to " + longest + " milliseconds)";
      return false;
    }
    out.push_back({level == 1 ? 1 : 0, static_cast<int64_t>(millis * 1000.0 + 0.5)});
  }
  return true;
}

}  // namespace tavrin
