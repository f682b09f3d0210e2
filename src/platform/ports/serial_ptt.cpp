/*
 * Drives a transmitter's PTT through one modem line of a serial port. The settings text becomes a
 * path and a line, and from these a line object is built either on a descriptor it opens and owns
 * or on one borrowed from the keying port. Switching goes through ioctl calls on that descriptor.
 * The first failed switch marks the line lost for good, and its report waits until it is fetched.
 */
#include "platform/ports/serial_ptt.h"

#include <fcntl.h>
#include <sys/ioctl.h>

namespace tavrin {

bool parseSerialPttSettings(const std::string& text, SerialPttSettings& settings, std::string& message) {
  settings = SerialPttSettings{};
  size_t colon = text.find(':');
  // Only the first colon splits: "/dev/ttyUSB1:rts:dtr" leaves the option "rts:dtr", which is
  // refused below. With no colon, substr takes the whole text.
  settings.path = text.substr(0, colon);
  if (settings.path.empty()) {
    message = "TAVRIN_PTT=serial needs a device, for example serial:/dev/ttyUSB1:rts";
    return false;
  }
  if (colon == std::string::npos) return true;
  std::string option = text.substr(colon + 1);
  if (option == "rts") settings.line = KeyLine::RTS;
  else if (option == "dtr") settings.line = KeyLine::DTR;
  else {
    message = "TAVRIN_PTT=serial:" + text + ": unknown option \"" + option + "\" (PTT is on rts or dtr)";
    return false;
  }
  return true;
}

std::unique_ptr<SerialPttLine> SerialPttLine::open(SystemCalls& calls, const SerialPttSettings& settings,
                                                   std::string& message) {
  int fd = calls.open(settings.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    message = "TAVRIN_PTT: " + settings.path + ": " + errorText(fd);
    return nullptr;
  }
  int bothLines = TIOCM_DTR | TIOCM_RTS;
  int result = calls.ioctl(fd, TIOCMBIC, &bothLines);
  if (result < 0) {
    calls.close(fd);
    message = "TAVRIN_PTT: " + settings.path + ": not a serial port with modem lines (" + errorText(result) + ")";
    return nullptr;
  }
  calls.ioctl(fd, TIOCEXCL, nullptr);
  return std::unique_ptr<SerialPttLine>(new SerialPttLine(calls, settings, fd, true));
}

std::unique_ptr<SerialPttLine> SerialPttLine::onKeyingPort(SystemCalls& calls, const SerialPttSettings& settings,
                                                           int keyingFd) {
  // Not owned: the destructor drops the PTT line but leaves the descriptor open for the keying
  // port.
  return std::unique_ptr<SerialPttLine>(new SerialPttLine(calls, settings, keyingFd, false));
}

SerialPttLine::SerialPttLine(SystemCalls& calls, const SerialPttSettings& settings, int fd, bool ownsFd)
    : calls_(calls), settings_(settings), fd_(fd), ownsFd_(ownsFd),
      bits_(settings.line == KeyLine::DTR ? TIOCM_DTR : TIOCM_RTS), emergencyBits_(bits_) {}

SerialPttLine::~SerialPttLine() {
  if (!lost_) {
    int bits = bits_;
    calls_.ioctl(fd_, TIOCMBIC, &bits);  // PTT off before the port is let go
  }
  if (ownsFd_) calls_.close(fd_);
}

bool SerialPttLine::set(bool on) {
  if (lost_) return false;
  int bits = bits_;
  // These requests set or clear only the bits passed, so a key on the port's other line keeps its
  // state.
  int result = calls_.ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);
  if (result < 0) {
    lost_ = true;
    fault_ = settings_.path + " lost (" + errorText(result) + "): PTT no longer reaches the transmitter";
    return false;
  }
  return true;
}

void SerialPttLine::emergencyOff() noexcept {
  if (lost_) return;
  emergencyBits_ = bits_;
  // The result is ignored: reporting a failure would build strings, which may allocate.
  calls_.ioctl(fd_, TIOCMBIC, &emergencyBits_);
}

std::string SerialPttLine::describe() const {
  return std::string(settings_.line == KeyLine::DTR ? "DTR" : "RTS") + " of " + settings_.path;
}

std::string SerialPttLine::takeFault() {
  std::string line;
  // The swap empties the stored report, so a second call returns "".
  line.swap(fault_);
  return line;
}

}  // namespace tavrin
