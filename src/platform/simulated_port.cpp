/*
 * Simulates the parallel port registers: writes are kept by address and, when recording, logged
 * with their time, while a control register reads as fixed upper bits with the receive line in bit
 * 0. The line follows a script of timed segments that starts with a control read, not when it is
 * set. ScriptedReceiveLine presents the same script as a list of level changes, worked out from
 * the port's segment ends and start time, so both views agree on when the line moves.
 */
#include "platform/simulated_port.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace tavrin {

bool SimulatedPort::isControlRegister(int address) {
  // The control registers of the three parallel ports the program offers.
  return address == 956 + 2 || address == 888 + 2 || address == 632 + 2;
}

// A value written to a control register shows in registerValue, but readRegister does not give it
// back: it builds that reading from the script.
void SimulatedPort::writeRegister(int address, int value) {
  registers_[address] = value;
  if (recording_) writes_.push_back({clock_.monotonicMicros(), address, value});
}

int SimulatedPort::registerValue(int address) const {
  auto it = registers_.find(address);
  return it == registers_.end() ? 0 : it->second;
}

// Bit 0 is the line, the rest is constant: a reading of 0xCB gives otherBits_ 0xCA and an initial
// level of 1.
void SimulatedPort::setControlReading(int reading) {
  otherBits_ = reading & 0xFE;
  initialLevel_ = reading & 1;
}

// The ends are running totals: durations of 100, 50 and 200 give 100, 150 and 350. A negative
// duration counts as 0, so the ends never decrease, which the binary searches rely on. A start of
// -1 means the script has not begun.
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
  // This return comes before the start is set, so a read answered with the initial level does not
  // start the script.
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
  // A segment ends just before its end time: with ends 100, 150 and 350, t = 100 is already in the
  // second one. From 350 on the cursor stays past the last segment and the line is 0.
  segmentCursor_ = i;
  if (i == segmentEnds_.size()) return 0;
  return script_[i].level ? 1 : 0;
}

// The same rule as lineLevel, but without moving the cursor or starting the script, so looking
// ahead does not disturb the readings.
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
    // For a control register this counts as a control read like any other, so opening the line can
    // itself start the script.
    opening_ = {clock_.monotonicMicros(), port_.readRegister(address)};
  }

  std::optional<LineChange> changeAfter(int64_t afterMicros, int64_t& knownUntilMicros) override {
    knownUntilMicros = clock_.monotonicMicros();
    std::optional<LineChange> next = nextChange(afterMicros);
    // A change still ahead of the clock is in the script but has not happened yet, so it is held
    // back here; nextScheduledChange does report it.
    if (next && next->micros > knownUntilMicros) return std::nullopt;
    return next;
  }

  int64_t nextScheduledChange(int64_t afterMicros) override {
    std::optional<LineChange> next = nextChange(afterMicros);
    return next ? next->micros : kNoChangeKnown;
  }

 private:
  std::optional<LineChange> nextChange(int64_t afterMicros) const {
    // The level found at opening counts as the first change, so a caller asking from an earlier
    // time learns where the line stands.
    if (afterMicros < opening_.micros) return opening_;
    // A script that has not started (no reading yet, or no script) keeps the line still.
    if (!control_ || port_.script_.empty() || port_.scriptStart_ < 0) return std::nullopt;
    const std::vector<int64_t>& ends = port_.segmentEnds_;
    int64_t t = afterMicros - port_.scriptStart_;
    // Each search goes strictly past the last end, so segments of no length are skipped. With
    // levels 1, 1, 0 and ends 100, 150, 350, the end at 100 changes nothing, the one at 150 is a
    // change to 0, and at 350 the line is 0 already.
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

// The line keeps references to this port and the clock, so both must outlive it.
std::unique_ptr<LineChanges> SimulatedPort::openReceiveLine(Clock& clock, int address) {
  return std::make_unique<ScriptedReceiveLine>(*this, clock, address);
}

int SimulatedPort::readRegister(int address) {
  if (!isControlRegister(address)) return registerValue(address);
  // Counted first, as lineLevel includes the present read in its test.
  ++controlReads_;
  return otherBits_ | lineLevel();
}

// Appends to out without clearing it; after a bad line, the segments of the lines before it remain
// there although the result is false.
bool SimulatedPort::loadReceiveFile(const std::string& path, std::vector<LineSegment>& out,
                                    std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "TAVRIN_RX: cannot open " + path;
    return false;
  }
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    // With a '\r' left on, a blank line from a file with CRLF ends would not pass for blank.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream fields(line);
    int level = 0;
    double millis = 0;
    if (!(fields >> level >> millis) || millis < 0) {
      error = "TAVRIN_RX: " + path + " line " + std::to_string(lineNumber) +
              ": expected \"<level> <milliseconds>\"";
      return false;
    }
    // Milliseconds are rounded to whole microseconds, 1.5 giving 1500, and a level other than 0
    // becomes 1.
    out.push_back({level ? 1 : 0, static_cast<int64_t>(millis * 1000.0 + 0.5)});
  }
  return true;
}

}  // namespace tavrin
