#pragma once
// Hamlib's rigctld with its dummy rig (model 1) on a loopback port, for the
// end-to-end tests that drive the program's rig control against it, and
// rigctl to tune it and read it back.  Ended with the test.

#include <sys/types.h>

#include <string>

namespace tavrin::testing {

// Whether a program is on the PATH.
bool toolFound(const std::string& name);
// A loopback port nobody listens on just now.
int freeLoopbackPort();
// Whether something listens on a loopback port.
bool listening(int port);

class Rigctld {
 public:
  // Starts it and waits until it listens; false when it cannot.
  bool start(int port);
  void stop();
  ~Rigctld() { stop(); }
  // rigctl against it: true when it succeeds.
  bool control(const std::string& commands) const;
  // What rigctl prints for a query ("t": PTT, "f": frequency), without the line end.
  std::string query(const std::string& command) const;
  int port() const { return port_; }

 private:
  int port_ = -1;
  pid_t pid_ = -1;
};

}  // namespace tavrin::testing
