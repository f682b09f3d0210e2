#pragma once
// The simulated keying port: the default backend, so the program runs on any
// machine.  It remembers every register written, can record each write with
// its time, and drives the receive line (bit 0 of the control register) from
// a timing script such as a TAVRIN_RX file.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/time/clock.h"
#include "platform/ports/devices.h"
#include "platform/lines/receive_line.h"

namespace tavrin {

class PlainFile;

struct PortWriteRecord {
  int64_t micros;
  int address;
  int value;
  bool operator==(const PortWriteRecord&) const = default;
};

struct LineSegment {
  int level;             // 1 = mark
  int64_t durationMicros;
};

class SimulatedPort : public PortBackend {
 public:
  explicit SimulatedPort(Clock& clock) : clock_(clock) {}

  void writeRegister(int address, int value) override;
  int readRegister(int address) override;
  std::string describe() const override { return "simulated"; }
  // The script's changes, known ahead: a receiver on the virtual clock jumps
  // from one to the next.  Opening the control register's line reads it once.
  std::unique_ptr<LineChanges> openReceiveLine(Clock& clock, int address) override;

  // The reading of the control register apart from the receive line: bit 0
  // of `reading` is the line's level before the script starts, the other bits
  // are what the register's other lines read.
  void setControlReading(int reading);
  // The receive line follows these segments from the first control-register
  // read after start-up's own reading; after the last one it is idle.
  void setReceiveScript(std::vector<LineSegment> segments);
  // Lines "<level> <milliseconds>"; false with a message when the file is
  // unusable (not a plain file, a line wrong, too long or too many).  The
  // file is read a piece at a time: only the segments are kept.
  static bool loadReceiveFile(const std::string& path, std::vector<LineSegment>& out, std::string& error);
  // The same from a file already open, from where it stands; `name` names it.
  static bool loadReceiveFile(PlainFile& file, const std::string& name, std::vector<LineSegment>& out,
                              std::string& error);
  // The same from the file's text; `name` names it in the message.  A level
  // is 0 or 1, a length a plain number of milliseconds from 0 to a day.
  static bool parseReceiveText(const std::string& text, const std::string& name, std::vector<LineSegment>& out,
                               std::string& error);
  static constexpr double kLongestSegmentMillis = 24.0 * 3600.0 * 1000.0;
  // A line longer than this is no timing line (a file of NULs has no line end at all).
  static constexpr size_t kLongestLine = 4096;
  // The most levels a timing file gives: some 30 hours of keying at 20 WPM,
  // about 50 MB kept.
  static constexpr size_t kMostSegments = 2'000'000;

  void recordWrites(bool on) { recording_ = on; }
  const std::vector<PortWriteRecord>& writes() const { return writes_; }
  void clearWrites() { writes_.clear(); }
  int registerValue(int address) const;
  int controlReads() const { return controlReads_; }

  static bool isControlRegister(int address);

 private:
  friend class ScriptedReceiveLine;
  int lineLevel();
  // The line's level at a time counted from the script's start.
  int levelAtScriptTime(int64_t t) const;

  Clock& clock_;
  std::map<int, int> registers_;
  std::vector<PortWriteRecord> writes_;
  bool recording_ = false;
  int otherBits_ = 0;
  int initialLevel_ = 0;
  std::vector<LineSegment> script_;
  std::vector<int64_t> segmentEnds_;  // cumulative, from the script's start
  int64_t scriptStart_ = -1;
  size_t segmentCursor_ = 0;  // the segment the line was last read in: reads move forward in time
  int controlReads_ = 0;
};

}  // namespace tavrin
