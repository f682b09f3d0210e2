/*
 * Runs Hamlib's rigctld as a child process on a loopback port and talks to it over TCP or through
 * the rigctl program. start() records the port and process id the other methods rely on, so it
 * comes first; stop(), which the destructor also runs, closes the kept connection and reaps the
 * child. control() and query() launch rigctl through the shell on each call, while ptt() reuses
 * one socket.
 */
#include "support/rig_daemon.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace tavrin::testing {

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

int connectTo(int port) {
  // Close-on-exec keeps the socket ptt() holds open from leaking into rigctl processes started
  // meanwhile.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  ::close(fd);
  return -1;
}

// Monotonic, so a change of the wall clock cannot stretch or cut short the wait in start().
int64_t nowMillis() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

bool toolFound(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Binding to port 0 lets the kernel choose, and getsockname reads the choice back. The socket is
// closed again, so the number is not reserved.
int freeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback(0);
  socklen_t size = sizeof address;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

bool listening(int port) {
  int fd = connectTo(port);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

Rigctld::~Rigctld() { stop(); }

bool Rigctld::start(int port, bool withPtt) {
  port_ = port;
  std::string portText = std::to_string(port);
  std::vector<std::string> words = {"rigctld", "-m", "1", "-T", "127.0.0.1", "-t", portText};
  // Index 3 is just after "-m 1", so no option is parted from its value.
  if (withPtt) words.insert(words.begin() + 3, {"-P", "RIG"});
  // These pointers reach into the strings of `words`, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  int result = posix_spawnp(&pid_, "rigctld", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) return false;
  // Polled until it listens: rigctld gives no other sign that it is ready.
  for (int64_t giveUp = nowMillis() + 10000; nowMillis() < giveUp;) {
    if (listening(port_)) return true;
    timespec pause{0, 10 * 1000000};
    ::nanosleep(&pause, nullptr);
  }
  // The child may still be running here; pid_ is kept so that stop() can end it.
  return false;
}

void Rigctld::stop() {
  if (connection_ >= 0) ::close(connection_);
  connection_ = -1;
  // kill() takes 0 or a negative id as a group of processes, so this also makes a second stop()
  // harmless.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::kill(pid_, SIGCONT);  // a stopped one ends only once it goes on
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void Rigctld::pause() const { ::kill(pid_, SIGSTOP); }
void Rigctld::resume() const { ::kill(pid_, SIGCONT); }

bool Rigctld::control(const std::string& commands) const {
  return std::system(
             ("rigctl -m 2 -r 127.0.0.1:" + std::to_string(port_) + " " + commands + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Rigctld::query(const std::string& command) const {
  std::string line = "rigctl -m 2 -r 127.0.0.1:" + std::to_string(port_) + " " + command + " 2>/dev/null";
  std::FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return "";
  char text[128] = {};
  size_t got = std::fread(text, 1, sizeof text - 1, pipe);
  pclose(pipe);
  std::string answer(text, got);
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  return answer;
}

int Rigctld::ptt() {
  if (connection_ < 0) connection_ = connectTo(port_);
  if (connection_ < 0) return -1;
  if (::send(connection_, "t\n", 2, MSG_NOSIGNAL) != 2) {
    ::close(connection_);
    connection_ = -1;
    return -1;
  }
  char answer[64];
  pollfd p{connection_, POLLIN, 0};
  ssize_t got = ::poll(&p, 1, 1000) == 1 ? ::recv(connection_, answer, sizeof answer, 0) : -1;
  // Silence for a second, an error or a closed peer (0 bytes) drops the connection, so a late
  // answer cannot be taken for the next call's.
  if (got <= 0) {
    ::close(connection_);
    connection_ = -1;
    return -1;
  }
  return answer[0] == '1' ? 1 : answer[0] == '0' ? 0 : -1;
}

}  // namespace tavrin::testing
