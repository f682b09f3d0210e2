#pragma once
// The keying port on a serial port's modem lines: the usual USB keying
// interface.  Bit 0 of the data register drives DTR (or RTS); bit 0 of the
// control register reads CTS (or DSR, or DCD).  Linux raises DTR and RTS when
// a serial port is opened, so both are cleared the moment it is open.

#include <atomic>
#include <memory>
#include <string>

#include "platform/ports/devices.h"
#include "platform/lines/serial_line_watch.h"
#include "platform/files/system_calls.h"

namespace tavrin {

enum class KeyLine { DTR, RTS };
enum class ReceiveLine { CTS, DSR, DCD };

struct SerialSettings {
  std::string path;  // "/dev/ttyUSB0"
  KeyLine keyLine = KeyLine::DTR;
  ReceiveLine receiveLine = ReceiveLine::CTS;
};

// "/dev/ttyUSB0:rts:dsr" -> the settings; false with a message for an unknown option.
bool parseSerialSettings(const std::string& text, SerialSettings& settings, std::string& message);

class SerialPort : public PortBackend {
 public:
  // Null with a message naming the device, the cause and the fix.
  static std::unique_ptr<SerialPort> open(SystemCalls& calls, const SerialSettings& settings,
                                          std::string& message);
  ~SerialPort() override;

  void writeRegister(int address, int value) override;
  int readRegister(int address) override;
  void emergencyKeyUp(int address, int value) noexcept override;
  SafeLines safeLines(int value) const override;
  std::string describe() const override;
  std::string takeFault() override;
  const SerialSettings& settings() const { return settings_; }
  // The open port, for a PTT line on its other modem line.
  int descriptor() const { return fd_; }
  // The receive line as the driver reports its changes (serial_line_watch.h);
  // null, so that it is polled, where the port cannot give the watch a
  // descriptor of its own.
  std::unique_ptr<LineChanges> openReceiveLine(Clock& clock, int address) override;

 private:
  SerialPort(SystemCalls& calls, const SerialSettings& settings, int fd);
  void setKeyLine(bool down);
  void reportLost(int error);

  SystemCalls& calls_;
  SerialSettings settings_;
  std::atomic<int> fd_;
  int keyBits_;      // TIOCM_DTR or TIOCM_RTS
  int receiveBits_;  // TIOCM_CTS, TIOCM_DSR or TIOCM_CAR
  int emergencyBits_;  // kept here so the signal path needs no stack buffer
  int base_ = -1;    // the data register the program uses (set by its first write)
  bool lost_ = false;
  std::string fault_;
  std::shared_ptr<SerialLineWatch> watch_;  // started by the first reception, watched until the port closes
};

}  // namespace tavrin
