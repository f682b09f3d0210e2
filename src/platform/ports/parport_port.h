#pragma once
// The keying port on a real parallel port, through the Linux ppdev driver.
// Bit 0 of the data register is the key line; the control register is
// written and read through the driver; writes to the status register change
// no line.  Each port is claimed exclusively for the whole run, and the key
// is put up before a port is released and closed.

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ports/devices.h"
#include "platform/files/system_calls.h"

namespace tavrin {

struct ParportDevice {
  std::string path;  // "/dev/parport0"
  int base = -1;     // I/O address of its data register; -1: whatever the program uses
};

class ParportPort : public PortBackend {
 public:
  // The most ports one station claims: a PC has at most three or four.
  static constexpr int kMaxPorts = 4;

  // One named device (TAVRIN_PORT=parport:/dev/parport0): it is the port
  // whatever address the program keys.  Null with a message when it cannot
  // be opened and claimed.
  static std::unique_ptr<ParportPort> openNamed(SystemCalls& calls, const std::string& path,
                                                std::string& message);
  // Every parallel port the kernel lists (TAVRIN_PORT=parport): an address
  // reaches the port whose base address it names, so choosing another port
  // address moves the key to that port.  Ports that cannot be claimed give a
  // message each; null when none can.
  static std::unique_ptr<ParportPort> openAll(SystemCalls& calls, std::vector<std::string>& messages);
  // The ports the kernel lists under /proc/sys/dev/parport, with their base addresses.
  static std::vector<ParportDevice> listPorts(SystemCalls& calls);

  ~ParportPort() override;

  void writeRegister(int address, int value) override;
  int readRegister(int address) override;
  void emergencyKeyUp(int address, int value) noexcept override;
  SafeLines safeLines(int value) const override;
  std::string describe() const override;
  std::string takeFault() override;

 private:
  struct OpenPort {
    ParportDevice device;
    int fd = -1;
    bool written = false;    // the data register has been written this run
    bool lost = false;       // a call failed: the device is gone
    unsigned char data = 0;  // what the data register holds
    unsigned char keyUpByte = 0;  // kept here so the signal path needs no stack buffer
  };

  explicit ParportPort(SystemCalls& calls) : calls_(calls) {}
  // Opens, claims exclusively; -errno and the step that failed when it cannot.
  static std::string claim(SystemCalls& calls, const ParportDevice& device, int& fd);
  // The port and register offset (0 data, 1 status, 2 control) an address
  // reaches; false when no port here has it.
  bool resolve(int address, int& index, int& offset);
  void reportLost(OpenPort& port, int error);
  void reportNoPort(int address);
  void release(OpenPort& port);

  SystemCalls& calls_;
  OpenPort ports_[kMaxPorts];
  std::atomic<int> portCount_{0};
  int learnedBase_ = -1;  // for a named device: the data register the program uses
  std::set<int> reportedAddresses_;
  std::string fault_;
};

// "378h": a port address as the program shows it.
std::string portAddressText(int address);

}  // namespace tavrin
