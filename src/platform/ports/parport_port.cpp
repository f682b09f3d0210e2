#include "platform/ports/parport_port.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tavrin {

namespace {

constexpr const char* kParportTable = "/proc/sys/dev/parport";

std::string claimFailure(const std::string& path, int error, bool atClaim) {
  switch (-error) {
    case ENOENT:
      return path + ": no such device: load its driver (sudo modprobe ppdev)";
    case EACCES:
    case EPERM:
      return path + ": permission denied: join lp (sudo usermod -aG lp $USER)";
    case ENXIO:
    case ENODEV:
      if (!atClaim) return path + ": no port behind it: sudo modprobe parport_pc";
      [[fallthrough]];
    case EBUSY:
      return path + ": busy: another program or the lp driver holds it (sudo rmmod lp)";
    default:
      return path + ": " + errorText(error);
  }
}

}  // namespace

std::string portAddressText(int address) {
  char text[16];
  std::snprintf(text, sizeof text, "%Xh", static_cast<unsigned>(address));
  return text;
}

std::vector<ParportDevice> ParportPort::listPorts(SystemCalls& calls) {
  std::vector<std::pair<int, ParportDevice>> found;
  for (const std::string& name : calls.listDirectory(kParportTable)) {
    if (name.size() <= 7 || name.compare(0, 7, "parport") != 0) continue;
    char* end = nullptr;
    long number = std::strtol(name.c_str() + 7, &end, 10);
    if (*end != '\0') continue;
    std::string text;
    if (!calls.readTextFile(std::string(kParportTable) + "/" + name + "/base-addr", text)) continue;
    // "888\t1912": the base address, then the extended registers' base.
    long base = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || base <= 0) continue;
    found.push_back({static_cast<int>(number), ParportDevice{"/dev/" + name, static_cast<int>(base)}});
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ParportDevice> ports;
  for (auto& entry : found) ports.push_back(entry.second);
  return ports;
}

std::string ParportPort::claim(SystemCalls& calls, const ParportDevice& device, int& fd) {
  // Never waited on: a terminal or a FIFO named here opens at once (and then
  // refuses the port's calls) instead of holding the start-up.
  fd = calls.open(device.path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return claimFailure(device.path, fd, false);
  // Exclusive: no other driver may take the port between our key writes.
  int result = calls.ioctl(fd, PPEXCL, nullptr);
  if (result >= 0) result = calls.ioctl(fd, PPCLAIM, nullptr);
  if (result < 0) {
    calls.close(fd);
    fd = -1;
    return claimFailure(device.path, result, true);
  }
  return "";
}

std::unique_ptr<ParportPort> ParportPort::openNamed(SystemCalls& calls, const std::string& path,
                                                    std::string& message) {
  ParportDevice device{path, -1};
  int fd = -1;
  message = claim(calls, device, fd);
  if (!message.empty()) return nullptr;
  std::unique_ptr<ParportPort> port(new ParportPort(calls));
  port->ports_[0].device = device;
  port->ports_[0].fd = fd;
  port->portCount_ = 1;
  return port;
}

std::unique_ptr<ParportPort> ParportPort::openAll(SystemCalls& calls, std::vector<std::string>& messages) {
  std::vector<ParportDevice> devices = listPorts(calls);
  if (devices.empty()) {
    messages.push_back(
        "Parallel port: none on this machine: load the drivers (sudo modprobe parport_pc ppdev)");
    return nullptr;
  }
  std::unique_ptr<ParportPort> port(new ParportPort(calls));
  int count = 0;
  for (const ParportDevice& device : devices) {
    if (count == kMaxPorts) break;
    int fd = -1;
    std::string message = claim(calls, device, fd);
    if (!message.empty()) {
      messages.push_back(message);
      continue;
    }
    port->ports_[count].device = device;
    port->ports_[count].fd = fd;
    ++count;
  }
  if (count == 0) return nullptr;
  port->portCount_ = count;
  return port;
}

ParportPort::~ParportPort() {
  int count = portCount_.exchange(0);  // the signal path stops looking at the ports
  for (int i = 0; i < count; ++i) release(ports_[i]);
}

// Nothing resets the lines when a port is released: the key goes up first.
void ParportPort::release(OpenPort& port) {
  if (port.fd < 0) return;
  if (!port.lost) {
    port.keyUpByte = static_cast<unsigned char>(port.data & ~1u);
    calls_.ioctl(port.fd, PPWDATA, &port.keyUpByte);
    calls_.ioctl(port.fd, PPRELEASE, nullptr);
  }
  int fd = port.fd;
  port.fd = -1;
  calls_.close(fd);
}

bool ParportPort::resolve(int address, int& index, int& offset) {
  int count = portCount_;
  for (int i = 0; i < count; ++i) {
    int base = ports_[i].device.base;
    if (base < 0) {
      // A named device follows the program: the data register is the last
      // base the program set up (start-up and the port screen write the new
      // data register before anything else), status and control follow it.
      if (learnedBase_ < 0) return false;
      base = learnedBase_;
    }
    if (address >= base && address <= base + 2) {
      index = i;
      offset = address - base;
      return true;
    }
  }
  return false;
}

void ParportPort::writeRegister(int address, int value) {
  int index = 0;
  int offset = 0;
  if (!resolve(address, index, offset)) {
    if (portCount_ == 1 && ports_[0].device.base < 0) {
      // A named device moves with the program's port address.  Port bases
      // are multiples of 4, status and control registers never are: a write
      // to some other port's control register is not a move.
      if (learnedBase_ >= 0 && address % 4 != 0) return;
      learnedBase_ = address;
      index = 0;
      offset = 0;
    } else {
      reportNoPort(address);
      return;
    }
  }
  OpenPort& port = ports_[index];
  if (port.lost || port.fd < 0) return;
  unsigned char byte = static_cast<unsigned char>(value);
  int result = 0;
  if (offset == 0) {
    port.data = byte;
    result = calls_.ioctl(port.fd, PPWDATA, &byte);
  } else if (offset == 2) {
    result = calls_.ioctl(port.fd, PPWCONTROL, &byte);
  }
  // The status register drives no line: a write there changes nothing.
  if (result < 0) reportLost(port, result);
}

int ParportPort::readRegister(int address) {
  int index = 0;
  int offset = 0;
  if (!resolve(address, index, offset)) return 0xFF;  // nothing answers at that address
  OpenPort& port = ports_[index];
  if (port.lost || port.fd < 0) return 0;
  static constexpr unsigned long kReadRequest[3] = {PPRDATA, PPRSTATUS, PPRCONTROL};
  unsigned char byte = 0;
  int result = calls_.ioctl(port.fd, kReadRequest[offset], &byte);
  if (result < 0) {
    reportLost(port, result);
    return 0;
  }
  return byte;
}

void ParportPort::emergencyKeyUp(int, int value) noexcept {
  int count = portCount_;
  for (int i = 0; i < count; ++i) {
    OpenPort& port = ports_[i];
    if (port.fd < 0 || port.lost) continue;
    port.keyUpByte = static_cast<unsigned char>(value);
    calls_.ioctl(port.fd, PPWDATA, &port.keyUpByte);
  }
}

// Every port, as the signal path writes them: the key may be on any.
SafeLines ParportPort::safeLines(int value) const {
  SafeLines lines;
  for (int i = 0; i < portCount_; ++i)
    if (ports_[i].fd >= 0) lines.push_back({SafeLine::Kind::PARPORT_DATA, ports_[i].fd, value & 0xFF});
  return lines;
}

void ParportPort::reportLost(OpenPort& port, int error) {
  port.lost = true;
  std::string line = port.device.path + " lost (" + errorText(error) + "): the key no longer reaches the transmitter";
  fault_ = fault_.empty() ? line : fault_ + "\n" + line;
}

void ParportPort::reportNoPort(int address) {
  if (!reportedAddresses_.insert(address).second) return;
  std::string have;
  for (int i = 0; i < portCount_; ++i)
    have += (have.empty() ? "" : ", ") + portAddressText(ports_[i].device.base);
  std::string line = "No parallel port at " + portAddressText(address) + "; this machine has " + have +
                     ": choose " + (portCount_ > 1 ? "one" : "it") + " on the Port screen";
  fault_ = fault_.empty() ? line : fault_ + "\n" + line;
}

std::string ParportPort::takeFault() {
  std::string line;
  size_t end = fault_.find('\n');
  if (end == std::string::npos) {
    line.swap(fault_);
  } else {
    line = fault_.substr(0, end);
    fault_.erase(0, end + 1);
  }
  return line;
}

std::string ParportPort::describe() const {
  std::string text;
  for (int i = 0; i < portCount_; ++i) {
    if (!text.empty()) text += ", ";
    text += ports_[i].device.path;
    if (ports_[i].device.base >= 0) text += " (" + portAddressText(ports_[i].device.base) + ")";
  }
  return text;
}

}  // namespace tavrin
