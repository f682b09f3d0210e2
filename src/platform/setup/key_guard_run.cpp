// The key guard process: waits for the program's end, then puts the key up
// and PTT off with what it holds, and ends.

#include <fcntl.h>
#include <linux/ppdev.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ports/devices.h"
#include "platform/rig/hamlib_rig.h"
#include "platform/setup/key_guard.h"

namespace tavrin {

namespace {

constexpr int kProgramPipe = 3;  // the pipe's reading end, as the program placed it
// How long the guard goes on trying a rig that does not answer before it
// gives up; and each try's wait for an answer.
constexpr int64_t kRigTriesMicros = 60LL * 1000000;
constexpr int kRigAnswerMillis = 1000;
constexpr int kRigRetryMillis = 200;

int64_t monotonicNow() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void pauseMillis(int millis) {
  timespec ts{millis / 1000, static_cast<long>(millis % 1000) * 1000000};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// A connection of the guard's own to rigctld, speaking its command lines.
class RigctldLine {
 public:
  RigctldLine(std::string host, int port) : host_(std::move(host)), port_(std::to_string(port)) {}
  ~RigctldLine() { drop(); }
  int fd() const { return fd_; }
  void drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool connect() {
    drop();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host_.c_str(), port_.c_str(), &hints, &found) != 0) return false;
    for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
      int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
      if (fd < 0) continue;
      if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0 || (errno == EINPROGRESS && connected(fd))) fd_ = fd;
      else ::close(fd);
    }
    ::freeaddrinfo(found);
    return fd_ >= 0;
  }
  // "T 0", and its answer: true once rigctld has answered it (a rig that
  // refuses has nothing more the guard could do).
  bool pttOff() {
    if (fd_ < 0) return false;
    discardWaiting();
    static const char kOff[] = "\nT 0\n";  // a line break first ends anything left half sent
    if (::send(fd_, kOff, sizeof kOff - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof kOff - 1)) return false;
    std::string answer;
    int64_t deadline = monotonicNow() + kRigAnswerMillis * 1000LL;
    while (answer.find("RPRT") == std::string::npos || answer.find('\n', answer.find("RPRT")) == std::string::npos) {
      int left = static_cast<int>((deadline - monotonicNow()) / 1000);
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, left) <= 0) return false;
      char buf[256];
      ssize_t got = ::recv(fd_, buf, sizeof buf, 0);
      if (got <= 0) return false;
      answer.append(buf, static_cast<size_t>(got));
    }
    return true;
  }
  // What rigctld sent unasked (nothing, as a rule) or an end of the connection.
  void discardWaiting() {
    char buf[256];
    for (;;) {
      ssize_t got = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (got > 0) continue;
      if (got == 0) drop();
      return;
    }
  }

 private:
  static bool connected(int fd) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, kRigAnswerMillis) != 1) return false;
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }

  std::string host_;
  std::string port_;
  int fd_ = -1;
};

// The program's messages until its end; true when it said it left the
// station safe itself.
bool waitForProgramsEnd(KeyGuardPlan& plan, RigctldLine* rigctld) {
  bool safe = false;
  std::string pending;
  for (;;) {
    pollfd watched[2] = {{kProgramPipe, POLLIN, 0}, {rigctld ? rigctld->fd() : -1, POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return safe;
    }
    if (watched[1].revents && rigctld) rigctld->discardWaiting();  // connected anew at the end
    if (!watched[0].revents) continue;
    char buf[256];
    ssize_t got = ::read(kProgramPipe, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return safe;  // the program is gone
    pending.append(buf, static_cast<size_t>(got));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      std::string line = pending.substr(0, end);
      int address = 0, up = 0;
      if (line == "safe") safe = true;
      else if (std::sscanf(line.c_str(), "key %d %d", &address, &up) == 2) plan.keyAddress = address, plan.keyUpValue = up;
    }
  }
}

void traceLine(const KeyGuardPlan& plan, int address, int value) {
  if (plan.traceFd < 0) return;
  char line[64];
  int n = formatTraceLine(line, monotonicNow() - plan.traceStartMicros, address, value);
  ssize_t ignored = ::write(plan.traceFd, line, static_cast<size_t>(n));
  (void)ignored;
}

// The key first, then the PTT lines, as the program's own way out does.
void putLinesSafe(const KeyGuardPlan& plan) {
  for (const SafeLine& line : plan.lines) {
    if (line.kind == SafeLine::Kind::PARPORT_DATA) {
      unsigned char byte = static_cast<unsigned char>(plan.keyUpValue);
      ::ioctl(line.fd, PPWDATA, &byte);
    } else {
      int bits = line.value;
      ::ioctl(line.fd, line.kind == SafeLine::Kind::MODEM_LINES ? TIOCMBIC : TIOCMBIS, &bits);
    }
  }
  traceLine(plan, plan.keyAddress, plan.keyUpValue);
  if (plan.pttTraced) traceLine(plan, -1, 0);
}

// The rig's PTT off, tried until the rig answers or the tries run out.
void rigPttOff(const RigSetting& setting, RigctldLine* rigctld) {
  int64_t giveUpAt = monotonicNow() + kRigTriesMicros;
  while (monotonicNow() < giveUpAt) {
    if (rigctld) {
      if ((rigctld->fd() >= 0 || rigctld->connect()) && rigctld->pttOff()) return;
      rigctld->drop();
    } else {
      // A rig on its own cable: opened anew, now that the program has let go of its port.
      HamlibRig rig(setting);
      std::string problem;
      if (rig.open(problem) && rig.setPtt(false, problem)) return;
    }
    pauseMillis(kRigRetryMillis);
  }
}

}  // namespace

int runKeyGuard(const std::string& planText) {
  KeyGuardPlan plan;
  if (!parseKeyGuardPlan(planText, plan)) return 2;
  ::signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<RigctldLine> rigctld;
  if (plan.rig && plan.rig->viaRigctld) {
    rigctld = std::make_unique<RigctldLine>(plan.rig->host, plan.rig->port);
    rigctld->connect();  // now, so that the end does not wait for a connection
  }
  bool toldSafe = waitForProgramsEnd(plan, rigctld.get());
  if (!toldSafe) putLinesSafe(plan);
  // Whatever the program sent the rig on its way out was never confirmed.
  if (plan.rig) rigPttOff(*plan.rig, rigctld.get());
  return 0;
}

}  // namespace tavrin
