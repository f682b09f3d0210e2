#pragma once
// PTT on a serial port's RTS or DTR line: a port of its own, or the other
// line of the port that keys (the two lines of one USB interface, one for the
// key and one for PTT).  Linux raises both lines when a port is opened: they
// are cleared the moment it is open.

#include <memory>
#include <string>

#include "platform/files/system_calls.h"
#include "platform/ports/ptt_line.h"
#include "platform/ports/serial_port.h"

namespace tavrin {

struct SerialPttSettings {
  std::string path;             // "/dev/ttyUSB1"
  KeyLine line = KeyLine::RTS;  // the line that carries PTT
};

// "/dev/ttyUSB1:dtr" -> the settings; false with a message for an unknown option.
bool parseSerialPttSettings(const std::string& text, SerialPttSettings& settings, std::string& message);

class SerialPttLine : public PttBackend {
 public:
  // A port of its own: null with a message naming the device, the cause and the fix.
  static std::unique_ptr<SerialPttLine> open(SystemCalls& calls, const SerialPttSettings& settings,
                                             std::string& message);
  // The other line of the keying port, on its descriptor (which must outlive this).
  static std::unique_ptr<SerialPttLine> onKeyingPort(SystemCalls& calls, const SerialPttSettings& settings,
                                                     int keyingFd);
  ~SerialPttLine() override;

  bool set(bool on) override;
  void emergencyOff() noexcept override;
  SafeLines safeLines() const override { return {{SafeLine::Kind::MODEM_LINES, fd_, bits_}}; }
  std::string describe() const override;
  std::string takeFault() override;

 private:
  SerialPttLine(SystemCalls& calls, const SerialPttSettings& settings, int fd, bool ownsFd);

  SystemCalls& calls_;
  SerialPttSettings settings_;
  int fd_;
  bool ownsFd_;
  int bits_;           // TIOCM_RTS or TIOCM_DTR
  int emergencyBits_;  // kept here so the signal path needs no stack buffer
  bool lost_ = false;
  std::string fault_;
};

}  // namespace tavrin
