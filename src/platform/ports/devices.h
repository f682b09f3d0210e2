#pragma once
// The devices: the keying port's three registers, the sidetone and the clock.
// A backend supplies each (simulated, parallel port, serial lines, sound card,
// PC speaker); Devices adds what every backend shares: the port trace, the
// tone's automatic stop and the emergency key release.

#include <cstdint>
#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio_in/audio_receive.h"
#include "platform/ports/key_edge_log.h"
#include "platform/time/clock.h"
#include "platform/lines/receive_line.h"
#include "platform/ports/ptt_line.h"
#include "platform/ports/safe_line.h"

namespace tavrin {

// The three registers at base, base + 1 (status) and base + 2 (control).
class PortBackend {
 public:
  virtual ~PortBackend() = default;
  virtual void writeRegister(int address, int value) = 0;
  virtual int readRegister(int address) = 0;
  // Put the key line up from a signal handler: async-signal-safe, no allocation.
  virtual void emergencyKeyUp(int address, int value) noexcept { (void)address; (void)value; }
  // How another process puts the key up with `value` in the key register
  // (the key guard); none for a port with no line outside the program.
  virtual SafeLines safeLines(int value) const {
    (void)value;
    return {};
  }
  // The line read at `address` (the control register) as changes with their
  // times, for one reception (see receive_line.h).  Null when the backend
  // has no better way than reading the register: Devices then polls it.
  virtual std::unique_ptr<LineChanges> openReceiveLine(Clock& clock, int address) {
    (void)clock;
    (void)address;
    return nullptr;
  }
  // A short name for messages and --help ("simulated", "/dev/parport0").
  virtual std::string describe() const = 0;
  // A one-line report of a failure the operator must hear about (a lost
  // device); empty while all is well.  Reading it clears it.
  virtual std::string takeFault() { return ""; }
};

class ToneBackend {
 public:
  virtual ~ToneBackend() = default;
  virtual void start(int hz) = 0;
  virtual void stop() = 0;
  // Silence the tone from a signal handler: async-signal-safe.  A tone that
  // dies with the program needs nothing here.
  virtual void emergencyStop() noexcept {}
  virtual std::string describe() const = 0;
  // As PortBackend's: a device that could not be had after all.
  virtual std::string takeFault() { return ""; }
};

class Devices {
 public:
  Devices(Clock& clock, std::unique_ptr<PortBackend> port, std::unique_ptr<ToneBackend> tone);
  ~Devices();

  void portWrite(int address, int value);
  int portRead(int address);
  // The receive line at `address` as its changes, open until destroyed: the
  // backend's own, or a thread polling portRead (which may then be called
  // from that thread: port reads and writes take a lock).
  std::unique_ptr<LineChanges> openReceiveLine(int address);
  // Starts a tone that stops by itself after 50 ticks of 18.2 Hz.
  void toneOn(int hz);
  void toneOff();
  // Stops the tone when its 50 ticks are over; called at every step boundary.
  void serviceTone();
  bool toneSounding() const { return toneSounding_; }
  int64_t toneStopDeadline() const { return toneStopAt_; }

  double clockSeconds();
  std::string dateText();
  std::string timeText();
  int64_t monotonicMicros() { return clock_.monotonicMicros(); }
  // When the last port write was done (the monotonic clock read just after
  // it); far in the past before the first.
  int64_t lastPortWriteMicros() const { return lastWriteMicros_; }
  Clock& clock() { return clock_; }

  // The data register whose bit 0 is the key line, and the level that
  // releases it: what the emergency release writes.
  void setKeyRegister(int address, int upLevel);
  // Told of every setKeyRegister (the key guard follows the key register).
  void watchKeyRegister(std::function<void(int address, int upValue)> watcher) { keyRegisterWatcher_ = std::move(watcher); }
  // Every start and end of the station's transmitting (the key down, or PTT
  // on) since start, for a reader on another thread (see key_edge_log.h).
  const KeyEdgeLog& keyEdges() const { return keyEdges_; }
  // Release the key (and silence the tone), then drop PTT, from anywhere, a
  // signal handler included.
  void emergencyKeyUp() noexcept;
  // The key guard's hold on the key and PTT lines (see key_guard.h): what
  // it writes, and the trace it tells.
  SafeLines safeLines() const;
  int traceDescriptor() const { return traceFd_; }
  int64_t traceStartMicros() const { return startMicros_; }
  int keyAddress() const { return keyAddress_; }
  int keyUpValueWithoutPtt() const { return keyUpValue_ & ~pttDataMask_; }

  // PTT on a line of its own, or on a data pin of the keying port (the pin's
  // bit in the data register: the key register then carries it in every
  // write).  Without either the station has no PTT and keys as before.
  void setPtt(std::unique_ptr<PttBackend> ptt, PttTiming timing);
  void setPttDataPin(int mask, PttTiming timing);
  bool pttConfigured() const { return ptt_ != nullptr || pttDataMask_ != 0; }
  bool pttOn() const { return pttOn_; }
  const PttTiming& pttTiming() const { return pttTiming_; }
  // Switch PTT (traced as "<seconds> PTT <0|1>"); cancels a release waiting for its tail.
  void setPttLine(bool on);
  // The end of a transmission: PTT drops once the tail has run from the
  // last key-up (at once without one, or when it has run already).
  void releasePttAfterTail();
  // Drops PTT when its tail is over; called wherever the program waits.
  void servicePtt();
  // When a release waiting for its tail is due; INT64_MAX when none is.
  int64_t pttReleaseDeadline() const { return pttReleaseAt_; }
  // Whether the key may go down on `address`: not on the key register while
  // the station has PTT and it is off.
  bool keyDownAllowed(int address) const { return address != keyAddress_ || !pttConfigured() || pttOn_; }
  std::string describePtt() const;
  // A one-line report of a lost device, once; empty while all is well.
  std::string takeFault() {
    std::lock_guard<std::mutex> lock(portMutex_);  // a polling thread may be reading the port
    std::string fault = port_->takeFault();
    if (fault.empty() && ptt_) fault = ptt_->takeFault();
    if (fault.empty()) fault = tone_->takeFault();
    return fault;
  }
  // Start this file afresh and write one line per port write to it:
  // "<seconds> <address> <value>".
  bool openPortTrace(const std::string& path);

  // A receive line made from audio: from the second read of the control
  // register on (the first is start-up's idle reading) its level is bit 0 of
  // every reading there, whatever the port's own pin says.
  void setReceiveLine(std::unique_ptr<ReceiveLineSource> line) { receiveLine_ = std::move(line); }
  ReceiveLineSource* receiveLine() { return receiveLine_.get(); }

  PortBackend& port() { return *port_; }
  ToneBackend& tone() { return *tone_; }
  void replacePort(std::unique_ptr<PortBackend> port);

 private:
  // address < 0 traces the PTT line.
  void traceWrite(int64_t micros, int address, int value) noexcept;
  void noteTransmitting(int64_t micros);
  int withPttPin(int address, int value) const;

  Clock& clock_;
  std::unique_ptr<PortBackend> port_;
  std::mutex portMutex_;
  std::unique_ptr<ToneBackend> tone_;
  std::unique_ptr<ReceiveLineSource> receiveLine_;
  int controlReads_ = 0;
  bool toneSounding_ = false;
  int64_t toneStopAt_ = 0;
  int keyAddress_ = 888;
  int keyUpValue_ = 0;
  std::function<void(int, int)> keyRegisterWatcher_;
  bool keyDown_ = false;
  bool transmitting_ = false;  // the key down or PTT on, as keyEdges_ last told
  KeyEdgeLog keyEdges_;
  int traceFd_ = -1;
  int64_t startMicros_ = 0;
  int64_t lastWriteMicros_ = INT64_MIN / 2;
  int64_t lastKeyUpMicros_ = INT64_MIN / 2;  // when the key last came up
  // PTT (declared after the port: a line on the keying port's own device goes first).
  std::unique_ptr<PttBackend> ptt_;
  int pttDataMask_ = 0;
  PttTiming pttTiming_;
  bool pttOn_ = false;
  int keyValue_ = 0;  // the key register's last value without the PTT pin
  int64_t pttReleaseAt_ = INT64_MAX;
};

// One line of the port trace, "<seconds> <address> <value>" or "<seconds> PTT
// <value>" for address < 0, into `line` (at least 64 bytes); its length.
// Async-signal-safe: the signal path and the key guard write it too.
int formatTraceLine(char* line, int64_t elapsedMicros, int address, int value) noexcept;

// 50 ticks of the 18.2 Hz system clock, in microseconds.
constexpr int64_t kToneLimitMicros = 50LL * 1000000LL * 10 / 182;

}  // namespace tavrin
