#include "platform/ports/simulated_port.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/files/plain_file.h"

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
  PlainFile file = PlainFile::open(path);
  if (!file.isOpen()) {
    error = "TAVRIN_RX: " + path + " " + file.problem();
    return false;
  }
  return loadReceiveFile(file, path, out, error);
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

// Timing lines taken as they come, a piece of the file at a time: only the
// segments are kept, and the line being read, which has a bounded length.
class TimingLines {
 public:
  TimingLines(const std::string& name, std::vector<LineSegment>& out, std::string& error)
      : name_(name), out_(out), error_(error) {}

  // False once a line is found wrong (the error says which and why).
  bool take(std::string_view bytes) {
    while (!bytes.empty()) {
      size_t end = bytes.find('\n');
      size_t piece = end == std::string_view::npos ? bytes.size() : end;
      if (partial_.size() + piece > SimulatedPort::kLongestLine)
        return refuse(where(lineNumber_ + 1) + "longer than " + std::to_string(SimulatedPort::kLongestLine) +
                      " bytes: not a timing line");
      partial_.append(bytes.data(), piece);
      if (end == std::string_view::npos) break;
      bytes.remove_prefix(end + 1);
      if (!takeLine()) return false;
    }
    return true;
  }
  // The last line, which may lack its line end.
  bool finish() { return partial_.empty() || takeLine(); }

 private:
  std::string where(int line) const { return "TAVRIN_RX: " + name_ + " line " + std::to_string(line) + ": "; }
  bool refuse(const std::string& why) {
    error_ = why;
    return false;
  }

  bool takeLine() {
    std::string line;
    line.swap(partial_);
    ++lineNumber_;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') return true;
    size_t at = 0;
    std::string levelWord = nextWord(line, at), millisWord = nextWord(line, at);
    double level = 0, millis = 0;
    if (!plainNumber(levelWord, level) || !plainNumber(millisWord, millis))
      return refuse(where(lineNumber_) + "expected \"<level> <milliseconds>\"");
    if (level != 0 && level != 1)
      return refuse(where(lineNumber_) + "the level " + levelWord + " is neither 0 (space) nor 1 (mark)");
    if (!std::isfinite(millis) || millis < 0 || millis > SimulatedPort::kLongestSegmentMillis) {
      char longest[32];
      std::snprintf(longest, sizeof longest, "%.0f", SimulatedPort::kLongestSegmentMillis);
      return refuse(where(lineNumber_) + "the length " + millisWord + " is out of range (0 to " + longest +
                    " milliseconds)");
    }
    if (out_.size() >= SimulatedPort::kMostSegments)
      return refuse(where(lineNumber_) + "more than " + std::to_string(SimulatedPort::kMostSegments) +
                    " levels (a longer recording belongs in a sound file)");
    out_.push_back({level == 1 ? 1 : 0, static_cast<int64_t>(millis * 1000.0 + 0.5)});
    return true;
  }

  const std::string& name_;
  std::vector<LineSegment>& out_;
  std::string& error_;
  std::string partial_;
  int lineNumber_ = 0;
};

}  // namespace

bool SimulatedPort::parseReceiveText(const std::string& text, const std::string& name, std::vector<LineSegment>& out,
                                     std::string& error) {
  TimingLines lines(name, out, error);
  return lines.take(text) && lines.finish();
}

bool SimulatedPort::loadReceiveFile(PlainFile& file, const std::string& name, std::vector<LineSegment>& out,
                                    std::string& error) {
  TimingLines lines(name, out, error);
  std::string piece;
  for (;;) {
    if (!file.read(piece, 1 << 16)) {
      error = "TAVRIN_RX: " + name + " cannot be read to its end";
      return false;
    }
    if (piece.empty()) return lines.finish();
    if (!lines.take(piece)) return false;
  }
}

}  // namespace tavrin
