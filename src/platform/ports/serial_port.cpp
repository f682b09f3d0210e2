#include "platform/ports/serial_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <thread>
#include <vector>

namespace tavrin {

namespace {

std::string openFailure(const std::string& path, int error) {
  switch (-error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return path + ": no such device: plug the keying interface in";
    case EACCES:
    case EPERM:
      return path + ": permission denied: join dialout (sudo usermod -aG dialout $USER)";
    case EBUSY:
      return path + ": busy: another program has it open; close that program";
    default:
      return path + ": " + errorText(error);
  }
}

}  // namespace

bool parseSerialSettings(const std::string& text, SerialSettings& settings, std::string& message) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  settings = SerialSettings{};
  settings.path = parts[0];
  if (settings.path.empty()) {
    message = "TAVRIN_PORT=serial needs a device, for example serial:/dev/ttyUSB0";
    return false;
  }
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string& option = parts[i];
    if (option == "dtr") settings.keyLine = KeyLine::DTR;
    else if (option == "rts") settings.keyLine = KeyLine::RTS;
    else if (option == "cts") settings.receiveLine = ReceiveLine::CTS;
    else if (option == "dsr") settings.receiveLine = ReceiveLine::DSR;
    else if (option == "dcd") settings.receiveLine = ReceiveLine::DCD;
    else {
      message = "TAVRIN_PORT=serial:" + text + ": unknown option \"" + option +
                "\" (the key line is dtr or rts, the receive line cts, dsr or dcd)";
      return false;
    }
  }
  return true;
}

std::unique_ptr<SerialPort> SerialPort::open(SystemCalls& calls, const SerialSettings& settings,
                                             std::string& message) {
  // Non-blocking: a port whose carrier is down would otherwise hold the open.
  int fd = calls.open(settings.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    message = openFailure(settings.path, fd);
    return nullptr;
  }
  // The driver has just raised DTR and RTS: drop both before anything else,
  // so an interface keyed by either line releases the transmitter at once.
  int bothLines = TIOCM_DTR | TIOCM_RTS;
  int result = calls.ioctl(fd, TIOCMBIC, &bothLines);
  if (result < 0) {
    calls.close(fd);
    if (result == -ENOTTY || result == -EINVAL)
      message = settings.path + ": not a serial port with modem lines: name the keying interface";
    else
      message = openFailure(settings.path, result);
    return nullptr;
  }
  // No other program may open the port while we key through it.
  calls.ioctl(fd, TIOCEXCL, nullptr);
  return std::unique_ptr<SerialPort>(new SerialPort(calls, settings, fd));
}

SerialPort::SerialPort(SystemCalls& calls, const SerialSettings& settings, int fd)
    : calls_(calls), settings_(settings), fd_(fd),
      keyBits_(settings.keyLine == KeyLine::RTS ? TIOCM_RTS : TIOCM_DTR),
      receiveBits_(settings.receiveLine == ReceiveLine::DSR   ? TIOCM_DSR
                   : settings.receiveLine == ReceiveLine::DCD ? TIOCM_CAR
                                                              : TIOCM_CTS),
      emergencyBits_(keyBits_) {}

SerialPort::~SerialPort() {
  if (watch_) watch_->close();
  int fd = fd_.exchange(-1);
  if (fd < 0) return;
  if (!lost_) {
    int bits = keyBits_;
    calls_.ioctl(fd, TIOCMBIC, &bits);  // key up before the port is let go
  }
  calls_.close(fd);
}

void SerialPort::setKeyLine(bool down) {
  int fd = fd_;
  if (fd < 0 || lost_) return;
  int bits = keyBits_;
  int result = calls_.ioctl(fd, down ? TIOCMBIS : TIOCMBIC, &bits);
  if (result < 0) reportLost(result);
}

void SerialPort::writeRegister(int address, int value) {
  // The program sets up a port by writing its data register first; status
  // and control are the next two addresses.  A write to another port's base
  // (a multiple of 4, as every port base is) is the program moving to that
  // port address: the same lines follow it.  Other stray writes touch nothing.
  if (base_ < 0) {
    base_ = address;
  } else if (address < base_ || address > base_ + 2) {
    if (address % 4 != 0) return;
    base_ = address;
  }
  // Only the data register has a line behind it; the control register's
  // output bits have none on a serial port, and status is read-only.
  if (address == base_) setKeyLine((value & 1) != 0);
}

int SerialPort::readRegister(int address) {
  if (base_ < 0 || address < base_ || address > base_ + 2) return 0xFF;  // nothing answers there
  if (address != base_ + 2) return 0;
  int fd = fd_;
  if (fd < 0 || lost_) return 0;
  int lines = 0;
  int result = calls_.ioctl(fd, TIOCMGET, &lines);
  if (result < 0) {
    reportLost(result);
    return 0;
  }
  return (lines & receiveBits_) ? 1 : 0;
}

std::unique_ptr<LineChanges> SerialPort::openReceiveLine(Clock& clock, int address) {
  int fd = fd_;
  if (base_ < 0 || address != base_ + 2 || fd < 0 || lost_) return nullptr;
  if (!watch_) {
    int own = calls_.duplicate(fd);
    if (own < 0) return nullptr;
    watch_ = std::make_shared<SerialLineWatch>(calls_, clock, own, receiveBits_);
    // The thread holds the watch: a wait in the driver outlives the port
    // until the line next changes (or the program ends), then it lets go.
    std::thread([watch = watch_] { watch->watchUntilClosed(); }).detach();
  }
  return std::make_unique<SerialReceiveLine>(watch_, clock);
}

void SerialPort::emergencyKeyUp(int, int value) noexcept {
  int fd = fd_;
  if (fd < 0 || lost_) return;
  emergencyBits_ = keyBits_;
  calls_.ioctl(fd, (value & 1) ? TIOCMBIS : TIOCMBIC, &emergencyBits_);
}

void SerialPort::reportLost(int error) {
  lost_ = true;
  fault_ = settings_.path + " lost (" + errorText(error) + "): the key no longer reaches the transmitter";
}

SafeLines SerialPort::safeLines(int value) const {
  if (fd_ < 0) return {};
  return {{(value & 1) ? SafeLine::Kind::MODEM_LINES_RAISED : SafeLine::Kind::MODEM_LINES, fd_, keyBits_}};
}

std::string SerialPort::takeFault() {
  std::string line;
  line.swap(fault_);
  return line;
}

std::string SerialPort::describe() const {
  static constexpr const char* kReceiveNames[] = {"CTS", "DSR", "DCD"};
  return settings_.path + " (key " + (settings_.keyLine == KeyLine::RTS ? "RTS" : "DTR") + ", receive " +
         kReceiveNames[static_cast<int>(settings_.receiveLine)] + ")";
}

}  // namespace tavrin
