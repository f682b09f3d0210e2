// The parallel-port and serial keying backends over a recorded machine: the
// exact system calls at open, while keying and receiving, and at the end.

#include <gtest/gtest.h>

#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "core/port_init.h"
#include "platform/setup/backend_selection.h"
#include "platform/ports/parport_port.h"
#include "platform/lines/polled_receive_line.h"
#include "platform/lines/serial_line_watch.h"
#include "platform/ports/serial_port.h"
#include "platform/ports/serial_ptt.h"
#include "platform/setup/sim_platform.h"
#include "platform/files/system_calls.h"
#include "support/sim_station.h"

namespace tavrin {
namespace {

using Calls = std::vector<std::string>;

// Names the lines in a fixed order, whatever order the caller combined them in, so expected calls
// can be compared as text: TIOCM_RTS | TIOCM_DTR gives "DTR|RTS". No bits give an empty string.
std::string modemLineNames(int bits) {
  std::string names;
  for (auto [bit, name] : {std::pair{TIOCM_DTR, "DTR"}, {TIOCM_RTS, "RTS"}, {TIOCM_CTS, "CTS"},
                           {TIOCM_DSR, "DSR"}, {TIOCM_CAR, "DCD"}}) {
    if (bits & bit) names += (names.empty() ? "" : "|") + std::string(name);
  }
  return names;
}

// A machine that records every call and answers as a test tells it to.
class FakeSystemCalls : public SystemCalls {
 public:
  // Filled by open, ioctl, write and close in the order they come. Reading files and listing
  // folders leaves no entry, so looking for ports does not show in the expected calls.
  Calls calls;
  std::map<std::string, int> openErrors;        // path -> -errno
  std::map<std::string, int> failingRequests;   // request name -> -errno, from now on
  std::map<std::string, std::string> files;     // path -> contents
  // Folder path to the names in it; a path that is not here lists as empty.
  std::map<std::string, std::vector<std::string>> folders;
  // The replies to PPRCONTROL, PPRSTATUS and TIOCMGET. A test changes them between calls to play
  // the receive side.
  unsigned char controlReading = 0;
  unsigned char statusReading = 0x78;
  int modemLines = 0;

  // The attempt is noted before any failure. A failed open uses up no descriptor number, so the
  // next device that opens still gets it.
  int open(const char* path, int) override {
    calls.push_back(std::string("open ") + path);
    if (auto it = openErrors.find(path); it != openErrors.end()) return it->second;
    return nextFd_++;
  }
  // The argument is seen both as a byte and as an int, and is read or written only for requests
  // known to carry that type. Others, such as PPCLAIM and TIOCMIWAIT, are noted by name alone. A
  // request set to fail is still noted, but its argument is left untouched.
  int ioctl(int fd, unsigned long request, void* argument) noexcept override {
    std::string name = requestName(request);
    std::string line = "ioctl " + std::to_string(fd) + " " + name;
    unsigned char* byte = static_cast<unsigned char*>(argument);
    int* bits = static_cast<int*>(argument);
    if (request == PPWDATA || request == PPWCONTROL) line += " " + std::to_string(*byte);
    if (request == TIOCMBIS || request == TIOCMBIC) line += " " + modemLineNames(*bits);
    calls.push_back(line);
    if (auto it = failingRequests.find(name); it != failingRequests.end()) return it->second;
    if (request == PPRCONTROL) *byte = controlReading;
    if (request == PPRSTATUS) *byte = statusReading;
    if (request == PPRDATA) *byte = 0;
    if (request == TIOCMGET) *bits = modemLines;
    return 0;
  }
  // Claims the whole size was written, so a caller sees no short write.
  long write(int fd, const void*, size_t size) noexcept override {
    calls.push_back("write " + std::to_string(fd));
    return static_cast<long>(size);
  }
  int close(int fd) override {
    calls.push_back("close " + std::to_string(fd));
    return 0;
  }
  // A missing file returns false and leaves the caller's text as it was.
  bool readTextFile(const std::string& path, std::string& text) override {
    auto it = files.find(path);
    if (it == files.end()) return false;
    text = it->second;
    return true;
  }
  std::vector<std::string> listDirectory(const std::string& path) override {
    auto it = folders.find(path);
    return it == folders.end() ? std::vector<std::string>{} : it->second;
  }

  // Lays out the two things openAll looks up for a port: its name in the parport folder and its
  // base-addr file. That file holds two decimal numbers with a tab between them, so base 888 gives
  // 888 and 1912. Ports are listed in the order they were added.
  void addParallelPort(const std::string& name, int base) {
    folders["/proc/sys/dev/parport"].push_back(name);
    files["/proc/sys/dev/parport/" + name + "/base-addr"] = std::to_string(base) + "\t" + std::to_string(base + 1024) + "\n";
  }
  // The calls made since the last look.
  Calls takeCalls() {
    // The swap leaves the log empty, so the next expectation covers only what happened after this
    // call.
    Calls taken;
    taken.swap(calls);
    return taken;
  }

 private:
  // A request that is not in the table comes out as "request" and its number, so an unexpected one
  // shows up in a comparison instead of vanishing.
  static std::string requestName(unsigned long request) {
    static const std::map<unsigned long, std::string> names = {
        {PPEXCL, "PPEXCL"},         {PPCLAIM, "PPCLAIM"},       {PPRELEASE, "PPRELEASE"},
        {PPWDATA, "PPWDATA"},       {PPRDATA, "PPRDATA"},       {PPWCONTROL, "PPWCONTROL"},
        {PPRCONTROL, "PPRCONTROL"}, {PPRSTATUS, "PPRSTATUS"},   {TIOCMBIS, "TIOCMBIS"},
        {TIOCMBIC, "TIOCMBIC"},     {TIOCMGET, "TIOCMGET"},     {TIOCEXCL, "TIOCEXCL"},
        {TIOCMIWAIT, "TIOCMIWAIT"}};
    auto it = names.find(request);
    return it == names.end() ? "request " + std::to_string(request) : it->second;
  }
  // Starts after the three standard descriptors and only counts up. The first device opened is
  // therefore the 3 in the expected calls, and the second is the 4.
  int nextFd_ = 3;
};

// ---- parallel port -------------------------------------------------------

TEST(ParallelPort, ClaimsExclusivelyKeysReceivesAndPutsTheKeyUpBeforeLettingGo) {
  // Declared before the port because the port's destructor still calls the machine: the key-up,
  // the release and the close at the end are recorded there.
  FakeSystemCalls machine;
  std::string message;
  auto port = ParportPort::openNamed(machine, "/dev/parport0", message);
  ASSERT_TRUE(port) << message;
  // The order matters: ppdev takes the wish for exclusive access before the claim, and the claim
  // is what acts on it.
  EXPECT_EQ(machine.takeCalls(), (Calls{"open /dev/parport0", "ioctl 3 PPEXCL", "ioctl 3 PPCLAIM"}));

  // What start-up does, then a dot, then a calibration write to the status register.
  machine.controlReading = 0x0B;
  // Registers are addressed as on the PC bus: 888 (378h) is the data register with the key, 889
  // the status register and 890 the control register. The write to 889 must reach no device, so
  // seven accesses give six calls.
  port->writeRegister(888, 0);
  port->writeRegister(890, 0);
  EXPECT_EQ(port->readRegister(890), 0x0B);
  port->writeRegister(888, 1);
  port->writeRegister(888, 0);
  port->writeRegister(889, 1);
  port->writeRegister(888, 1);
  EXPECT_EQ(machine.takeCalls(), (Calls{"ioctl 3 PPWDATA 0", "ioctl 3 PPWCONTROL 0", "ioctl 3 PPRCONTROL",
                                        "ioctl 3 PPWDATA 1", "ioctl 3 PPWDATA 0", "ioctl 3 PPWDATA 1"}));

  // Ended with the key down: key up, then release, then close.
  port.reset();
  EXPECT_EQ(machine.takeCalls(), (Calls{"ioctl 3 PPWDATA 0", "ioctl 3 PPRELEASE", "close 3"}));
}

// A port opened by device name is not told its address and takes it from the writes. After the
// move, 632 (278h) is the data register and 634, two above it, the control register, both still on
// descriptor 3.
TEST(ParallelPort, NamedDeviceFollowsTheProgramToANewPortAddress) {
  FakeSystemCalls machine;
  std::string message;
  auto port = ParportPort::openNamed(machine, "/dev/parport0", message);
  ASSERT_TRUE(port);
  port->writeRegister(888, 0);
  port->writeRegister(632, 0);  // the port screen moved to 278h: its data register
  port->writeRegister(634, 0);
  port->writeRegister(632, 1);
  port->writeRegister(890, 5);  // the old control register is no longer this port's
  machine.takeCalls();
  EXPECT_EQ(port->readRegister(634), 0);
  EXPECT_EQ(machine.takeCalls(), (Calls{"ioctl 3 PPRCONTROL"}));
}

TEST(ParallelPort, PortScreenMovesTheKeyToThePortAtTheChosenAddress) {
  FakeSystemCalls machine;
  machine.addParallelPort("parport0", 888);
  machine.addParallelPort("parport1", 632);
  std::vector<std::string> messages;
  // Unlike openNamed, this takes each port found in the folder and knows its address from
  // base-addr. Descriptor 3 therefore stands for 888 and descriptor 4 for 632 in what follows.
  auto port = ParportPort::openAll(machine, messages);
  ASSERT_TRUE(port);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(machine.takeCalls(), (Calls{"open /dev/parport0", "ioctl 3 PPEXCL", "ioctl 3 PPCLAIM",
                                        "open /dev/parport1", "ioctl 4 PPEXCL", "ioctl 4 PPCLAIM"}));

  testing::SimStation sim;
  // The port now belongs to the station's devices. The station is declared after the machine, so
  // it is destroyed first and the port can still make its last calls.
  sim.sim.devices->replacePort(std::move(port));
  sim.station.keyUpLevel = 0;
  sim.station.config.portAddress = 888;
  // initPort writes the key-up level to the data register, writes 0 to the control register and
  // reads that back. These are the first three calls expected below; the two portWrite calls add
  // the dot.
  initPort(sim.station);
  sim.sim.devices->portWrite(888, 1);
  sim.sim.devices->portWrite(888, 0);
  EXPECT_EQ(machine.takeCalls(),
            (Calls{"ioctl 3 PPWDATA 0", "ioctl 3 PPWCONTROL 0", "ioctl 3 PPRCONTROL", "ioctl 3 PPWDATA 1", "ioctl 3 PPWDATA 0"}));

  // Changing the setting does nothing until initPort runs again. From then on each call goes to
  // descriptor 4, and the control port follows as 632 + 2 = 634.
  sim.station.config.portAddress = 632;
  initPort(sim.station);
  sim.sim.devices->portWrite(632, 1);
  EXPECT_EQ(machine.takeCalls(), (Calls{"ioctl 4 PPWDATA 0", "ioctl 4 PPWCONTROL 0", "ioctl 4 PPRCONTROL", "ioctl 4 PPWDATA 1"}));
  EXPECT_EQ(sim.station.controlPort, 634);

  // The signal path puts the key up on every port it holds.
  sim.sim.devices->emergencyKeyUp();
  EXPECT_EQ(machine.takeCalls(), (Calls{"ioctl 3 PPWDATA 0", "ioctl 4 PPWDATA 0"}));
}

TEST(ParallelPort, AddressWithNoPortIsReportedOnceAndTouchesNothing) {
  FakeSystemCalls machine;
  machine.addParallelPort("parport0", 888);
  std::vector<std::string> messages;
  auto port = ParportPort::openAll(machine, messages);
  ASSERT_TRUE(port);
  // Drops the calls made while opening, so the empty log below speaks only for the accesses to 956
  // (3BCh).
  machine.takeCalls();
  port->writeRegister(956, 1);
  port->writeRegister(956, 0);
  // With no port at the address a read gives 0xFF and not an error. The fault names the missing
  // address and the one that does exist, in hex as the Port screen shows them.
  EXPECT_EQ(port->readRegister(958), 0xFF);
  EXPECT_TRUE(machine.takeCalls().empty());
  EXPECT_EQ(port->takeFault(), "No parallel port at 3BCh; this machine has 378h: choose it on the Port screen");
  EXPECT_EQ(port->takeFault(), "");
}

TEST(ParallelPort, LostDeviceIsReportedOnceAndNeverCrashes) {
  FakeSystemCalls machine;
  std::string message;
  auto port = ParportPort::openNamed(machine, "/dev/parport0", message);
  ASSERT_TRUE(port);
  port->writeRegister(888, 1);
  // The failure stays set from here on, as it would for a device that is gone. The first write to
  // meet it marks the port as lost.
  machine.failingRequests["PPWDATA"] = -ENODEV;
  port->writeRegister(888, 0);
  std::string fault = port->takeFault();
  EXPECT_NE(fault.find("/dev/parport0"), std::string::npos) << fault;
  EXPECT_NE(fault.find("the key no longer reaches the transmitter"), std::string::npos) << fault;
  EXPECT_EQ(port->takeFault(), "");
  machine.takeCalls();
  // Once the port is lost, writes, reads and the emergency key-up make no system call at all, and
  // a read gives 0. The destructor then skips the key-up and the release and only closes the
  // descriptor.
  port->writeRegister(888, 1);
  EXPECT_EQ(port->readRegister(890), 0);
  port->emergencyKeyUp(888, 0);
  EXPECT_TRUE(machine.takeCalls().empty());
  port.reset();
  EXPECT_EQ(machine.takeCalls(), (Calls{"close 3"}));
}

// Shared by the parallel and the serial tests. The claim error is set on PPCLAIM for the one and
// on TIOCMBIC for the other, in each case a request made after the device has opened.
struct OpenFailure {
  const char* name;
  int openError;    // 0: the open works
  int claimError;   // 0: the claim works
  const char* cause;
  const char* fix;
};

// GoogleTest finds this by argument type and prints the case's name; without it a failure would
// show the struct as raw bytes.
void PrintTo(const OpenFailure& failure, std::ostream* out) { *out << failure.name; }

class ParallelPortOpenFailure : public ::testing::TestWithParam<OpenFailure> {};

// The message must start with the device path and hold both the cause and the cure, all on one
// line of at most 79 characters. The device is parport1, so a name fixed to the first port would
// fail.
TEST_P(ParallelPortOpenFailure, NamesTheDeviceTheCauseAndTheFix) {
  const OpenFailure& failure = GetParam();
  FakeSystemCalls machine;
  if (failure.openError) machine.openErrors["/dev/parport1"] = failure.openError;
  if (failure.claimError) machine.failingRequests["PPCLAIM"] = failure.claimError;
  std::string message;
  EXPECT_FALSE(ParportPort::openNamed(machine, "/dev/parport1", message));
  EXPECT_EQ(message.find("/dev/parport1"), 0u) << message;
  EXPECT_NE(message.find(failure.cause), std::string::npos) << message;
  EXPECT_NE(message.find(failure.fix), std::string::npos) << message;
  EXPECT_EQ(message.find('\n'), std::string::npos);
  EXPECT_LE(message.size(), 79u) << message;  // one screen line
  // A device opened but not claimed is closed again.
  if (!failure.openError) {
    EXPECT_EQ(machine.calls.back(), "close 3");
  }
}

// The same error can mean different things at different steps: -ENXIO from the open says there is
// no hardware behind the device, while from the claim it says another driver holds the port.
INSTANTIATE_TEST_SUITE_P(
    Causes, ParallelPortOpenFailure,
    ::testing::Values(OpenFailure{"missing", -ENOENT, 0, "no such device", "modprobe ppdev"},
                      OpenFailure{"notPermitted", -EACCES, 0, "permission denied", "usermod -aG lp $USER"},
                      OpenFailure{"busy", 0, -EBUSY, "busy", "rmmod lp"},
                      OpenFailure{"heldByAnotherDriver", 0, -ENXIO, "busy", "rmmod lp"},
                      OpenFailure{"noHardware", -ENXIO, 0, "no port behind it", "modprobe parport_pc"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no parport folder there is nothing to open, so openAll returns null and explains it in a
// single message instead of one for each port tried.
TEST(ParallelPort, MachineWithoutPortsSaysHowToLoadTheDrivers) {
  FakeSystemCalls machine;
  std::vector<std::string> messages;
  EXPECT_FALSE(ParportPort::openAll(machine, messages));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Parallel port: none on this machine: load the drivers (sudo modprobe parport_pc ppdev)");
}

// One refused port does not spoil the result: openAll still returns the port at 632 (278h), and
// the description names only the one it holds.
TEST(ParallelPort, PortThatCannotBeClaimedIsToldWhileTheOthersAreUsed) {
  FakeSystemCalls machine;
  machine.addParallelPort("parport0", 888);
  machine.addParallelPort("parport1", 632);
  machine.openErrors["/dev/parport0"] = -EACCES;
  std::vector<std::string> messages;
  auto port = ParportPort::openAll(machine, messages);
  ASSERT_TRUE(port);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("/dev/parport0: permission denied"), std::string::npos);
  EXPECT_EQ(port->describe(), "/dev/parport1 (278h)");
}

// ---- serial port ---------------------------------------------------------

TEST(SerialPort, ClearsBothLinesTheMomentItIsOpenThenKeysAndLetsGoWithTheKeyUp) {
  FakeSystemCalls machine;
  std::string message;
  SerialSettings settings;
  ASSERT_TRUE(parseSerialSettings("/dev/ttyUSB0", settings, message));
  auto port = SerialPort::open(machine, settings, message);
  ASSERT_TRUE(port) << message;
  // Linux raises DTR and RTS when a serial device is opened, which would key a transmitter wired
  // to either. Clearing both therefore comes first, ahead of asking for exclusive use.
  EXPECT_EQ(machine.takeCalls(), (Calls{"open /dev/ttyUSB0", "ioctl 3 TIOCMBIC DTR|RTS", "ioctl 3 TIOCEXCL"}));

  port->writeRegister(888, 0);
  port->writeRegister(890, 0);  // no line behind the control register's outputs
  port->writeRegister(889, 1);  // nor behind the status register
  port->writeRegister(888, 1);
  // Only the data register has a line behind it, so four writes give two calls. The port is then
  // let go with the key still down, and DTR must drop before the close.
  EXPECT_EQ(machine.takeCalls(), (Calls{"ioctl 3 TIOCMBIC DTR", "ioctl 3 TIOCMBIS DTR"}));
  port.reset();
  EXPECT_EQ(machine.takeCalls(), (Calls{"ioctl 3 TIOCMBIC DTR", "close 3"}));
}

// A setting string with the lines it must select. The last two fields are TIOCM bits: one is the
// chosen receive line, the other holds lines that must not count as a mark.
struct LineChoice {
  const char* name;
  const char* setting;
  const char* keyLine;
  int asserted;    // the modem lines that read as a mark
  int unasserted;  // lines that are up but are not the receive line
};

void PrintTo(const LineChoice& choice, std::ostream* out) { *out << choice.name; }

class SerialLines : public ::testing::TestWithParam<LineChoice> {};

// The key is set through a normal write and cleared through emergencyKeyUp, and both must touch
// only the chosen line. For receiving, the other lines are raised alone first and must read 0;
// adding the chosen line turns the reading to 1. Each read asks the driver once.
TEST_P(SerialLines, KeyLineAndReceiveLineAreTheChosenOnes) {
  const LineChoice& choice = GetParam();
  FakeSystemCalls machine;
  std::string message;
  SerialSettings settings;
  ASSERT_TRUE(parseSerialSettings(choice.setting, settings, message)) << message;
  auto port = SerialPort::open(machine, settings, message);
  ASSERT_TRUE(port);
  port->writeRegister(888, 0);
  machine.takeCalls();
  port->writeRegister(888, 1);
  port->emergencyKeyUp(888, 0);
  EXPECT_EQ(machine.takeCalls(), (Calls{std::string("ioctl 3 TIOCMBIS ") + choice.keyLine,
                                        std::string("ioctl 3 TIOCMBIC ") + choice.keyLine}));
  machine.modemLines = choice.unasserted;
  EXPECT_EQ(port->readRegister(890), 0);
  machine.modemLines = choice.asserted | choice.unasserted;
  EXPECT_EQ(port->readRegister(890), 1);
  EXPECT_EQ(machine.takeCalls(), (Calls{"ioctl 3 TIOCMGET", "ioctl 3 TIOCMGET"}));
}

// DTR keys and CTS receives unless an option says otherwise. The options are told apart by name,
// so ":dsr" alone changes the receive line and leaves the key on DTR.
INSTANTIATE_TEST_SUITE_P(
    Settings, SerialLines,
    ::testing::Values(LineChoice{"dtrCts", "/dev/ttyUSB0", "DTR", TIOCM_CTS, TIOCM_DSR | TIOCM_CAR},
                      LineChoice{"rtsCts", "/dev/ttyUSB0:rts", "RTS", TIOCM_CTS, TIOCM_DSR},
                      LineChoice{"dtrDsr", "/dev/ttyUSB0:dsr", "DTR", TIOCM_DSR, TIOCM_CTS | TIOCM_CAR},
                      LineChoice{"rtsDcd", "/dev/ttyUSB0:rts:dcd", "RTS", TIOCM_CAR, TIOCM_CTS | TIOCM_DSR}),
    [](const auto& info) { return std::string(info.param.name); });

// Both 888 and 956 (3BCh) work as data registers on the one serial device, while 958, the control
// register of 956, moves no line. Five writes therefore give four calls.
TEST(SerialPort, FollowsTheProgramToANewPortAddressButNotToAStrayRegister) {
  FakeSystemCalls machine;
  std::string message;
  auto port = SerialPort::open(machine, SerialSettings{"/dev/ttyUSB0"}, message);
  ASSERT_TRUE(port);
  port->writeRegister(888, 0);
  machine.takeCalls();
  port->writeRegister(958, 1);  // another port's control register: no key
  port->writeRegister(956, 0);  // the port screen moved to 3BCh
  port->writeRegister(956, 1);
  port->writeRegister(888, 1);
  port->writeRegister(956, 0);
  EXPECT_EQ(machine.takeCalls(), (Calls{"ioctl 3 TIOCMBIC DTR", "ioctl 3 TIOCMBIS DTR", "ioctl 3 TIOCMBIS DTR",
                                        "ioctl 3 TIOCMBIC DTR"}));
}

// The message quotes the unknown option and lists the valid ones. An empty setting is refused too,
// since it names no device.
TEST(SerialPort, UnknownOptionIsRefusedWithTheChoices) {
  SerialSettings settings;
  std::string message;
  EXPECT_FALSE(parseSerialSettings("/dev/ttyUSB0:ri", settings, message));
  EXPECT_NE(message.find("\"ri\""), std::string::npos) << message;
  EXPECT_NE(message.find("dtr or rts"), std::string::npos) << message;
  EXPECT_FALSE(parseSerialSettings("", settings, message));
}

TEST(SerialPort, UnpluggedAdapterIsReportedOnceAndNeverCrashes) {
  FakeSystemCalls machine;
  std::string message;
  SerialSettings settings{"/dev/ttyUSB0"};
  auto port = SerialPort::open(machine, settings, message);
  ASSERT_TRUE(port);
  port->writeRegister(888, 1);
  // Set only after the port is open, because opening uses TIOCMBIC itself and would fail.
  machine.failingRequests["TIOCMBIC"] = -EIO;
  port->writeRegister(888, 0);
  std::string fault = port->takeFault();
  EXPECT_EQ(fault, "/dev/ttyUSB0 lost (Input/output error): the key no longer reaches the transmitter");
  EXPECT_EQ(port->takeFault(), "");
  machine.takeCalls();
  // A lost port makes no more calls: reads give 0, and at the end there is only the close, without
  // the usual clearing of the key line.
  port->writeRegister(888, 1);
  EXPECT_EQ(port->readRegister(890), 0);
  EXPECT_TRUE(machine.takeCalls().empty());
  port.reset();
  EXPECT_EQ(machine.takeCalls(), (Calls{"close 3"}));
}

class SerialOpenFailure : public ::testing::TestWithParam<OpenFailure> {};

// TIOCMBIC is the first request after the open, so -ENOTTY there shows a device without modem
// lines. The descriptor must then be closed before the null port is returned.
TEST_P(SerialOpenFailure, NamesTheDeviceTheCauseAndTheFix) {
  const OpenFailure& failure = GetParam();
  FakeSystemCalls machine;
  if (failure.openError) machine.openErrors["/dev/ttyUSB3"] = failure.openError;
  if (failure.claimError) machine.failingRequests["TIOCMBIC"] = failure.claimError;
  std::string message;
  EXPECT_FALSE(SerialPort::open(machine, SerialSettings{"/dev/ttyUSB3"}, message));
  EXPECT_EQ(message.find("/dev/ttyUSB3"), 0u) << message;
  EXPECT_NE(message.find(failure.cause), std::string::npos) << message;
  EXPECT_NE(message.find(failure.fix), std::string::npos) << message;
  EXPECT_LE(message.size(), 79u) << message;  // one screen line
  if (!failure.openError) {
    EXPECT_EQ(machine.calls.back(), "close 3");
  }
}

// A serial port in use is refused at the open itself, so busy is an open error here, where the
// parallel port reports it at the claim.
INSTANTIATE_TEST_SUITE_P(
    Causes, SerialOpenFailure,
    ::testing::Values(OpenFailure{"missing", -ENOENT, 0, "no such device", "plug the keying interface in"},
                      OpenFailure{"notPermitted", -EACCES, 0, "permission denied", "usermod -aG dialout $USER"},
                      OpenFailure{"busy", -EBUSY, 0, "busy", "close that program"},
                      OpenFailure{"noModemLines", 0, -ENOTTY, "not a serial port", "keying interface"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the choice from the settings -----------------------------------------

struct ChoiceCase {
  // In the settings and the message, {folder} stands for the test's temporary folder, whose path
  // is known only at run time.
  const char* name;
  std::string portSetting;
  std::string toneSetting;
  std::string firstMessage;  // what it begins with; empty: no message at all
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class BackendChoiceFromEnvironment : public ::testing::TestWithParam<ChoiceCase> {};

// Runs on the real system, not on a fake machine: the devices are paths in a temporary folder. One
// is missing and the other is an ordinary file, which opens but has no modem lines.
TEST_P(BackendChoiceFromEnvironment, UnusableDeviceIsToldAndTheSimulatedPortTakesOver) {
  const ChoiceCase& c = GetParam();
  testing::TempFolder folder;
  folder.write("notaport", "");
  // Replaces the eight characters of {folder}, the first time they occur. Text without them comes
  // back unchanged.
  auto expand = [&](std::string text) {
    if (auto at = text.find("{folder}"); at != std::string::npos) text.replace(at, 8, folder.path().string());
    return text;
  };
  SettingValues settings;
  settings.port = expand(c.portSetting);
  settings.tone = expand(c.toneSetting);
  SimClock clock;
  BackendChoice choice = chooseBackends(clock, settings);
  // A port and a tone are there whatever went wrong, so callers need no null check. Here the tone
  // is silent in each row, including those with an unusable sidetone setting.
  ASSERT_TRUE(choice.port);
  ASSERT_TRUE(choice.tone);
  EXPECT_EQ(choice.tone->describe(), "none");
  if (c.firstMessage.empty()) {
    // The text after << is evaluated only when the check fails, so messages[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(choice.messages.empty()) << choice.messages[0];
    EXPECT_EQ(choice.port->describe(), "simulated");
    return;
  }
  ASSERT_FALSE(choice.messages.empty());
  EXPECT_EQ(choice.messages[0].rfind(expand(c.firstMessage), 0), 0u) << choice.messages[0];
  // The rows with a bad sidetone keep the simulated port they asked for, so only a refused port
  // setting must end with the note that it was replaced.
  if (c.portSetting != "sim") {
    EXPECT_EQ(choice.port->describe(), "simulated");
    EXPECT_NE(choice.messages.back().find("simulated port is used instead"), std::string::npos);
  }
}

// A device that cannot be used is named by its path, whereas a setting that cannot be understood
// is quoted whole, with its variable, as the user wrote it.
INSTANTIATE_TEST_SUITE_P(
    Settings, BackendChoiceFromEnvironment,
    ::testing::Values(
        ChoiceCase{"simulated", "sim", "none", ""},
        ChoiceCase{"missingSerial", "serial:{folder}/ttyUSB9", "none", "{folder}/ttyUSB9: no such device"},
        ChoiceCase{"fileIsNoSerialPort", "serial:{folder}/notaport", "none", "{folder}/notaport: not a serial port"},
        ChoiceCase{"badSerialOption", "serial:/dev/ttyUSB0:xyz", "none", "TAVRIN_PORT=serial:/dev/ttyUSB0:xyz"},
        ChoiceCase{"missingParport", "parport:{folder}/parport7", "none", "{folder}/parport7: no such device"},
        ChoiceCase{"unknownPort", "lpt1", "none", "TAVRIN_PORT=lpt1: not a keying port"},
        ChoiceCase{"missingSpeaker", "sim", "pcspkr:{folder}/event9", "{folder}/event9: missing: sudo modprobe pcspkr"},
        ChoiceCase{"unknownTone", "sim", "beeper", "TAVRIN_TONE=beeper: not a sidetone"}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever the machine has, the default sidetone says nothing: a sound card
// when one opens, silence when none does, and no library chatter on stderr.
TEST(BackendChoiceFromEnvironment, DefaultSidetoneIsQuietWhetherOrNotASoundDeviceOpens) {
  SettingValues settings;
  settings.port = "sim";  // and no TAVRIN_TONE
  testing::TempFolder folder;
  std::filesystem::path errors = folder.path() / "stderr";
  // Text still buffered from earlier would otherwise land in the capture file and count as
  // chatter. Descriptor 2 itself is redirected, as a C library writes there without going through
  // C++ streams.
  std::fflush(stderr);
  int saved = ::dup(STDERR_FILENO);
  int capture = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(capture, 0);
  ::dup2(capture, STDERR_FILENO);
  ::close(capture);
  SimClock clock;
  BackendChoice choice = chooseBackends(clock, settings);
  // The sound card opens on a thread of its own, once told to.
  if (choice.openingTone) {
    EXPECT_EQ(choice.tone->describe(), "opening");
    choice.openingTone->beginOpening();
    choice.openingTone->waitUntilOpen();
  }
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);

  EXPECT_TRUE(choice.messages.empty()) << choice.messages[0];
  EXPECT_EQ(choice.tone->takeFault(), "");
  std::string tone = choice.tone->describe();
  // Three endings are fine: plain silence, silence with the reason in brackets, or a sound card
  // with its name in brackets.
  EXPECT_TRUE(tone == "none" || tone.rfind("none (", 0) == 0 || tone.rfind("sound card (", 0) == 0) << tone;
  EXPECT_EQ(testing::readFileBytes(errors), "");
}

// A setting or option added to the program belongs in this list as well, or its absence from the
// help goes unnoticed.
TEST(BackendChoiceFromEnvironment, HelpNamesEverySetting) {
  std::string help = settingsHelp();
  for (const char* word : {"TAVRIN_PORT", "parport:/dev/parport0", "serial:/dev/ttyUSB0[:rts][:cts|:dsr|:dcd]",
                           "TAVRIN_TONE", "pcspkr", "silent when no sound device opens", "TAVRIN_PORT_TRACE", "TAVRIN_RX",
                           "TAVRIN_DECODE", "adaptive", "TAVRIN_PTT", "TAVRIN_PTT_LEAD", "TAVRIN_PTT_TAIL",
                           "TAVRIN_LISTEN", "TAVRIN_LISTEN_HANG"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

// ---- PTT ----------------------------------------------------------------

TEST(SerialPtt, ClearsBothLinesAtOpenSwitchesItsOwnLineAndDropsItOnEveryWayOut) {
  // Without an option PTT uses RTS, so it can share an adapter with a key on DTR. Both lines are
  // cleared at the open all the same. emergencyOff clears RTS again although it is already off,
  // and so does the destructor before it closes the device.
  FakeSystemCalls machine;
  std::string message;
  SerialPttSettings settings;
  ASSERT_TRUE(parseSerialPttSettings("/dev/ttyUSB1", settings, message));
  auto ptt = SerialPttLine::open(machine, settings, message);
  ASSERT_TRUE(ptt) << message;
  EXPECT_EQ(machine.takeCalls(), (Calls{"open /dev/ttyUSB1", "ioctl 3 TIOCMBIC DTR|RTS", "ioctl 3 TIOCEXCL"}));
  EXPECT_TRUE(ptt->set(true));
  EXPECT_TRUE(ptt->set(false));
  ptt->emergencyOff();
  EXPECT_EQ(machine.takeCalls(), (Calls{"ioctl 3 TIOCMBIS RTS", "ioctl 3 TIOCMBIC RTS", "ioctl 3 TIOCMBIC RTS"}));
  ptt.reset();
  EXPECT_EQ(machine.takeCalls(), (Calls{"ioctl 3 TIOCMBIC RTS", "close 3"}));
}

TEST(SerialPtt, OnTheKeyingPortItSwitchesTheOtherLineAndLeavesThePortOpen) {
  FakeSystemCalls machine;
  std::string message;
  SerialSettings keying;
  ASSERT_TRUE(parseSerialSettings("/dev/ttyUSB0", keying, message));
  auto port = SerialPort::open(machine, keying, message);
  ASSERT_TRUE(port);
  SerialPttSettings settings;
  ASSERT_TRUE(parseSerialPttSettings("/dev/ttyUSB0:rts", settings, message));
  machine.takeCalls();
  // PTT borrows the keying port's descriptor, so both lines are switched through 3. When PTT ends
  // it drops RTS but must not close the descriptor, which the port still needs: no close appears
  // in the expected calls.
  auto ptt = SerialPttLine::onKeyingPort(machine, settings, port->descriptor());
  EXPECT_TRUE(ptt->set(true));
  port->writeRegister(888, 1);
  ptt.reset();
  EXPECT_EQ(machine.takeCalls(), (Calls{"ioctl 3 TIOCMBIS RTS", "ioctl 3 TIOCMBIS DTR", "ioctl 3 TIOCMBIC RTS"}));
}

TEST(SerialPtt, UnpluggedAdapterIsReportedAndPttCountsAsOff) {
  FakeSystemCalls machine;
  std::string message;
  SerialPttSettings settings;
  ASSERT_TRUE(parseSerialPttSettings("/dev/ttyUSB1:dtr", settings, message));
  auto ptt = SerialPttLine::open(machine, settings, message);
  ASSERT_TRUE(ptt);
  // The open only clears lines, so it works, and the first attempt to switch PTT on meets the
  // failure. set() returns false so the caller does not count on PTT being on, and the reason is
  // handed out once.
  machine.failingRequests["TIOCMBIS"] = -EIO;
  EXPECT_FALSE(ptt->set(true));
  EXPECT_NE(ptt->takeFault().find("/dev/ttyUSB1 lost"), std::string::npos);
  EXPECT_EQ(ptt->takeFault(), "");
}

struct PttChoiceCase {
  const char* name;
  std::string ptt, lead, tail;
  // Data pins 2 to 9 carry bits 0 to 7, so pin 9 gives 1 << 7 = 0x80. Pin 2 is bit 0, the key
  // itself, and is refused.
  int dataMask;              // the pin's bit when it is a data pin
  // The settings are in milliseconds and the results in microseconds: "25" becomes 25000 and "800"
  // becomes 800000.
  int64_t leadMicros, tailMicros;
  std::string firstMessage;  // what it begins with; empty: no message at all
};

void PrintTo(const PttChoiceCase& c, std::ostream* out) { *out << c.name; }

class PttChoiceFromEnvironment : public ::testing::TestWithParam<PttChoiceCase> {};

TEST_P(PttChoiceFromEnvironment, GivesThePttAskedForOrSaysWhyNot) {
  const PttChoiceCase& c = GetParam();
  SettingValues settings;
  settings.port = "sim";
  settings.tone = "none";  // and no TAVRIN_RIG
  settings.ptt = c.ptt;
  settings.pttLead = c.lead;
  settings.pttTail = c.tail;
  SimClock clock;
  BackendChoice choice = chooseBackends(clock, settings);
  EXPECT_EQ(choice.pttDataMask, c.dataMask);
  // A data pin is passed on as a mask and not as a line object, so this stays null even in the
  // rows where PTT works.
  EXPECT_FALSE(choice.ptt);
  if (c.firstMessage.empty()) {
    EXPECT_TRUE(choice.messages.empty()) << choice.messages[0];
    EXPECT_EQ(choice.pttTiming.leadMicros, c.leadMicros);
    EXPECT_EQ(choice.pttTiming.tailMicros, c.tailMicros);
    return;
  }
  ASSERT_FALSE(choice.messages.empty());
  EXPECT_EQ(choice.messages[0].rfind(c.firstMessage, 0), 0u) << choice.messages[0];
}

// Plain "parport" takes pin 3, which is mask 2. The last two rows name that same usable pin but
// expect mask 0: a lead or tail that cannot be used turns PTT off altogether.
INSTANTIATE_TEST_SUITE_P(
    Settings, PttChoiceFromEnvironment,
    ::testing::Values(
        PttChoiceCase{"none", "", "", "", 0, 0, 0, ""},
        PttChoiceCase{"parportDefaultPin", "parport", "", "", 2, 0, 0, ""},
        PttChoiceCase{"parportPin9", "parport:9", "25", "800", 0x80, 25000, 800000, ""},
        PttChoiceCase{"keyPinRefused", "parport:2", "", "", 0, 0, 0, "TAVRIN_PTT=parport:2: pin 2 (D0) is the key"},
        PttChoiceCase{"noDataPin", "parport:12", "", "", 0, 0, 0, "TAVRIN_PTT=parport:12: not a data pin"},
        PttChoiceCase{"badSerialOption", "serial:/dev/ttyUSB1:cts", "", "", 0, 0, 0, "TAVRIN_PTT=serial:/dev/ttyUSB1:cts"},
        PttChoiceCase{"rigWithoutRig", "rig", "", "", 0, 0, 0, "TAVRIN_PTT=rig needs TAVRIN_RIG"},
        PttChoiceCase{"unknown", "vox", "", "", 0, 0, 0, "TAVRIN_PTT=vox: not a PTT line"},
        PttChoiceCase{"leadNotANumber", "parport", "soon", "", 0, 0, 0, "TAVRIN_PTT_LEAD=soon: not a time"},
        PttChoiceCase{"tailTooLong", "parport", "", "70000", 0, 0, 0, "TAVRIN_PTT_TAIL=70000: not a time"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- serial receive line ---------------------------------------------------

// The watch's waits and samples, one at a time on the test's thread: each
// change is timed where the watch woke, and a reception's own look finds a
// change the driver's report has not brought yet.
TEST(SerialLineWatch, TimesEachChangeWhereTheDriverWokeIt) {
  FakeSystemCalls machine;
  SimClock clock;
  // The descriptor is just a number the fake accepts, so no open is needed. Only DSR is watched.
  auto watch = std::make_shared<SerialLineWatch>(machine, clock, 7, TIOCM_DSR);
  int64_t t0 = clock.monotonicMicros();
  SerialReceiveLine line(watch, clock);
  // One look at the lines sets the level the reception starts from, at t0. The first changeAfter
  // below returns it as a change to 0.
  EXPECT_EQ(machine.takeCalls(), (Calls{"ioctl 7 TIOCMGET"}));

  machine.modemLines = TIOCM_DSR | TIOCM_CTS;
  clock.advance(100);
  // One turn of the watch waits in the driver, then reads the lines. The fake's wait returns at
  // once, so the change to 1 is timed at t0 + 100, where the clock stands. CTS came up too but
  // makes no change of its own.
  EXPECT_TRUE(watch->watchOnce());
  EXPECT_EQ(machine.takeCalls(), (Calls{"ioctl 7 TIOCMIWAIT", "ioctl 7 TIOCMGET"}));
  int64_t known = 0;
  EXPECT_EQ(line.changeAfter(LineChanges::kBeforeAnyChange, known), (LineChange{t0, 0}));
  EXPECT_EQ(line.changeAfter(t0, known), (LineChange{t0 + 100, 1}));

  machine.modemLines = TIOCM_CTS;  // the other lines do not count
  clock.advance(50);
  // The watch has not run since the line dropped, so changeAfter finds the change by reading the
  // lines itself. It is timed at t0 + 150, and known tells the caller that the line is settled up
  // to that moment.
  EXPECT_EQ(line.changeAfter(t0 + 100, known), (LineChange{t0 + 150, 0}));
  EXPECT_EQ(known, t0 + 150);
  EXPECT_FALSE(watch->polling());
}

TEST(SerialLineWatch, ADriverThatCannotReportChangesIsPolled) {
  FakeSystemCalls machine;
  SimClock clock;
  auto watch = std::make_shared<SerialLineWatch>(machine, clock, 7, TIOCM_CTS);
  SerialReceiveLine line(watch, clock);
  int64_t t0 = clock.monotonicMicros();
  // -ENOTTY means the driver does not support the wait, which is no loss of the device: the watch
  // carries on and switches to polling.
  machine.failingRequests["TIOCMIWAIT"] = -ENOTTY;
  machine.modemLines = TIOCM_CTS;
  EXPECT_TRUE(watch->watchOnce());
  EXPECT_TRUE(watch->polling());
  int64_t known = 0;
  // The failed wait is followed by a pause of one polling period on the simulated clock and then a
  // look, so the change is timed one period after t0.
  EXPECT_EQ(line.changeAfter(t0, known), (LineChange{t0 + PolledReceiveLine::kDefaultPeriodMicros, 1}));
  machine.takeCalls();
  EXPECT_TRUE(watch->watchOnce());
  EXPECT_EQ(machine.takeCalls(), (Calls{"ioctl 7 TIOCMGET"}));  // no more waits in the driver
}

// close() only tells the watch to stop, so watchOnce returns false without a system call. The
// descriptor is closed by the destructor, which the inner braces bring on before the next check.
// An -EIO from the wait ends the watch as well, where -ENOTTY would have made it poll.
TEST(SerialLineWatch, EndsWhenThePortClosesOrTheDeviceGoes) {
  FakeSystemCalls machine;
  SimClock clock;
  {
    SerialLineWatch watch(machine, clock, 7, TIOCM_CTS);
    watch.close();
    EXPECT_FALSE(watch.watchOnce());
    EXPECT_EQ(machine.takeCalls(), Calls{});
  }
  EXPECT_EQ(machine.takeCalls(), (Calls{"close 7"}));  // its own descriptor
  SerialLineWatch unplugged(machine, clock, 8, TIOCM_CTS);
  machine.failingRequests["TIOCMIWAIT"] = -EIO;
  EXPECT_FALSE(unplugged.watchOnce());
}

// A machine that gives no second descriptor: the port offers no line of its
// own, and Devices polls the register instead.
TEST(SerialLineWatch, WithoutASecondDescriptorTheLineIsPolled) {
  FakeSystemCalls machine;
  SimClock clock;
  std::string message;
  auto port = SerialPort::open(machine, SerialSettings{"/dev/ttyUSB0"}, message);
  ASSERT_TRUE(port) << message;
  // Makes 888 the port's data register, so 890 is its control register, where the receive line is
  // read. The null for 890 thus comes from the missing descriptor, and the null for 889 from
  // asking for the wrong register.
  port->writeRegister(888, 0);
  EXPECT_EQ(port->openReceiveLine(clock, 890), nullptr);
  EXPECT_EQ(port->openReceiveLine(clock, 889), nullptr);  // not the control register
}

}  // namespace
}  // namespace tavrin
