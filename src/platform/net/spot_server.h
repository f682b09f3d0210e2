#pragma once
// Spots for other programs: a telnet server of DX-cluster lines, as loggers
// and spot networks read them.  A client is asked to log in ("login: "),
// any call it types is taken and greeted, and from then on it gets every
// spot line published, each ended by CR LF (the lines of the last minutes
// first, so that a logger started late sees the band as it is).
//
// The server runs on a thread of its own with non-blocking sockets.
// publish() only appends to each client's queue and wakes that thread: it
// never waits on a client, so whatever publishes (the listening) is never
// held up.  A client whose queue grows past its bound (it stopped reading)
// is dropped; the others go on.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/net/spot_address.h"

namespace tavrin {

class SpotServer {
 public:
  struct Options {
    std::string name = "TAVRIN-#";           // who greets the client ("W1AW-#")
    int64_t replayMicros = 15LL * 60 * 1000000;  // lines this young go to a client as it logs in
    size_t queueLimitBytes = 64 * 1024;      // a client this far behind is dropped
    int maxClients = 32;
    int64_t loginMicros = 120LL * 1000000;  // a client that types no call in this time is closed
  };

  explicit SpotServer(Options options);
  ~SpotServer();
  SpotServer(const SpotServer&) = delete;
  SpotServer& operator=(const SpotServer&) = delete;

  // Binds, listens and starts the thread; false with the problem in words.
  bool start(const SpotAddress& address, std::string& problem);
  void stop();
  // The port bound (the one asked for, or the free one port 0 found).
  int port() const;
  // "127.0.0.1:7300", for messages.
  std::string describe() const;

  // One spot line, without its line end, to every client logged in.
  void publish(std::string_view line);

  // What the server has seen, for tests and the operator.
  size_t loggedInClients() const;
  uint64_t droppedClients() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace tavrin
