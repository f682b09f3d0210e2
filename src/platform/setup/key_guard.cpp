#include "platform/setup/key_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <vector>

#include "platform/ports/devices.h"

extern char** environ;

namespace tavrin {

namespace {

// The writing end of the guard's pipe: set once at start, then only written.
int guardPipe = -1;

// The guard's descriptors start here: 0 to 2 are /dev/null in it.
constexpr int kFirstGuardFd = 3;
// Copies above everything the guard is given, so that placing one never
// overwrites another.
constexpr int kHighFd = 100;

const char* kindWord(SafeLine::Kind kind) {
  switch (kind) {
    case SafeLine::Kind::PARPORT_DATA: return "parport";
    case SafeLine::Kind::MODEM_LINES: return "modem";
    case SafeLine::Kind::MODEM_LINES_RAISED: return "modem-raised";
  }
  return "";
}

void writeWhole(int fd, const std::string& text) noexcept {
  ssize_t ignored = ::write(fd, text.data(), text.size());
  (void)ignored;
}

std::string rigSettingText(const RigSetting& rig) {
  if (rig.viaRigctld) return "rigctld:" + rig.host + ":" + std::to_string(rig.port);
  return std::to_string(rig.model) + ":" + rig.device + (rig.baud > 0 ? ":" + std::to_string(rig.baud) : "");
}

}  // namespace

KeyGuardPlan keyGuardPlan(const Devices& devices, const RigSetting* rigPtt) {
  KeyGuardPlan plan;
  plan.lines = devices.safeLines();
  plan.traceFd = devices.traceDescriptor();
  plan.traceStartMicros = devices.traceStartMicros();
  plan.keyAddress = devices.keyAddress();
  plan.keyUpValue = devices.keyUpValueWithoutPtt();
  plan.pttTraced = devices.pttConfigured();
  if (rigPtt) plan.rig = *rigPtt;
  return plan;
}

// "trace=4 start=123 key=888:0 ptt=1 line=parport:5:0 line=modem:6:2 rig=rigctld:localhost:4532",
// the rig last: its setting may hold any character but a line break.
std::string keyGuardPlanText(const KeyGuardPlan& plan) {
  std::string text = "trace=" + std::to_string(plan.traceFd) + " start=" + std::to_string(plan.traceStartMicros) +
                     " key=" + std::to_string(plan.keyAddress) + ":" + std::to_string(plan.keyUpValue) +
                     " ptt=" + (plan.pttTraced ? "1" : "0");
  for (const SafeLine& line : plan.lines)
    text += std::string(" line=") + kindWord(line.kind) + ":" + std::to_string(line.fd) + ":" + std::to_string(line.value);
  if (plan.rig) text += " rig=" + rigSettingText(*plan.rig);
  return text;
}

bool parseKeyGuardPlan(const std::string& text, KeyGuardPlan& plan) {
  plan = KeyGuardPlan{};
  size_t rigAt = text.find(" rig=");
  std::istringstream words(text.substr(0, rigAt));
  std::string word;
  bool haveKey = false;
  while (words >> word) {
    char kind[16] = {};
    int a = 0, b = 0;
    long long start = 0;
    if (std::sscanf(word.c_str(), "trace=%d", &a) == 1) plan.traceFd = a;
    else if (std::sscanf(word.c_str(), "start=%lld", &start) == 1) plan.traceStartMicros = start;
    else if (std::sscanf(word.c_str(), "key=%d:%d", &a, &b) == 2) plan.keyAddress = a, plan.keyUpValue = b, haveKey = true;
    else if (std::sscanf(word.c_str(), "ptt=%d", &a) == 1) plan.pttTraced = a != 0;
    else if (std::sscanf(word.c_str(), "line=%15[a-z-]:%d:%d", kind, &a, &b) == 3) {
      std::string k = kind;
      SafeLine::Kind lineKind = k == "parport" ? SafeLine::Kind::PARPORT_DATA
                                : k == "modem" ? SafeLine::Kind::MODEM_LINES
                                               : SafeLine::Kind::MODEM_LINES_RAISED;
      if (k != kindWord(lineKind)) return false;
      plan.lines.push_back({lineKind, a, b});
    } else {
      return false;
    }
  }
  if (rigAt != std::string::npos) {
    RigSetting rig;
    std::string message;
    if (!parseRigSetting(text.substr(rigAt + 5), rig, message)) return false;
    plan.rig = rig;
  }
  return haveKey;
}

bool keyGuardHasWork(const KeyGuardPlan& plan) { return !plan.lines.empty() || plan.traceFd >= 0 || plan.rig; }

bool startKeyGuard(Devices& devices, const KeyGuardPlan& given, std::string& problem) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    problem = "no pipe for the key guard";
    return false;
  }
  // The guard's descriptors, in the order it gets them from 3 on: the
  // pipe's reading end, the trace, then each line's (one copy of each).
  KeyGuardPlan plan = given;
  std::vector<int> passed = {ends[0]};
  auto slotOf = [&passed](int fd) {
    if (fd < 0) return -1;
    for (size_t i = 0; i < passed.size(); ++i)
      if (passed[i] == fd) return kFirstGuardFd + static_cast<int>(i);
    passed.push_back(fd);
    return kFirstGuardFd + static_cast<int>(passed.size() - 1);
  };
  plan.traceFd = slotOf(plan.traceFd);
  for (SafeLine& line : plan.lines) line.fd = slotOf(line.fd);
  std::vector<int> high;
  for (int fd : passed) high.push_back(::fcntl(fd, F_DUPFD_CLOEXEC, kHighFd));
  int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  // Everything the child needs is made before it exists: between fork and
  // exec it only moves descriptors (a program with threads may do no more).
  std::string word = keyGuardPlanText(plan);
  std::string self = "tavrin";
  std::string guardWord = kKeyGuardWord;
  char* argv[] = {self.data(), guardWord.data(), word.data(), nullptr};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();  // no terminal of its own: the operator's keys and hang-ups are not for it
    for (int fd = 0; fd < 3; ++fd) ::dup2(devNull, fd);
    for (size_t i = 0; i < high.size(); ++i) ::dup2(high[i], kFirstGuardFd + static_cast<int>(i));
    ::close_range(kFirstGuardFd + static_cast<unsigned>(high.size()), ~0U, 0);
    ::execve("/proc/self/exe", argv, environ);
    ::_exit(127);
  }
  for (int fd : high)
    if (fd >= 0) ::close(fd);
  if (devNull >= 0) ::close(devNull);
  ::close(ends[0]);
  if (pid < 0) {
    ::close(ends[1]);
    problem = "the key guard could not be started";
    return false;
  }
  guardPipe = ends[1];
  // A write to a guard that has gone is an error, never the program's end.
  ::fcntl(guardPipe, F_SETFL, O_NONBLOCK);
  devices.watchKeyRegister([](int address, int upValue) {
    writeWhole(guardPipe, "key " + std::to_string(address) + " " + std::to_string(upValue) + "\n");
  });
  return true;
}

void tellKeyGuardSafe() noexcept {
  if (guardPipe < 0) return;
  static const char kSafe[] = "safe\n";
  ssize_t ignored = ::write(guardPipe, kSafe, sizeof kSafe - 1);
  (void)ignored;
}

}  // namespace tavrin
