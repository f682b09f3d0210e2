#pragma once
// Hamlib's own rigctld for the tests and benchmarks: its dummy rig (model 1,
// PTT the rig's own command) on a free loopback port, ended with the object.
// rigctl reads and sets it as an operator would; ptt() asks rigctld itself,
// over a connection of its own, for a benchmark that polls it quickly.

#include <sys/types.h>

#include <string>

namespace tavrin::testing {

// Whether a program of that name is on the PATH.
bool toolFound(const std::string& name);
// A loopback port nobody listens on just now; -1 when none could be had.
int freeLoopbackPort();
// Whether something listens on a loopback port.
bool listening(int port);

class Rigctld {
 public:
  ~Rigctld();
  // Started and listening (within ten seconds), or false; `withPtt` false
  // starts it without -P, a rig whose PTT rigctld cannot switch.
  bool start(int port, bool withPtt = true);
  void stop();
  // rigctl against it: true when it succeeds.
  bool control(const std::string& commands) const;
  // What rigctl prints for a query ("t": PTT), without the line end.
  std::string query(const std::string& command) const;
  // Its PTT asked over one kept connection: 1, 0, or -1 when it does not answer.
  int ptt();
  int port() const { return port_; }
  // Stops it answering (SIGSTOP) and lets it go on (SIGCONT).
  void pause() const;
  void resume() const;

 private:
  int port_ = -1;
  pid_t pid_ = -1;
  int connection_ = -1;
};

}  // namespace tavrin::testing
