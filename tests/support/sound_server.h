#pragma once
// A private PulseAudio server for the live-capture tests: started as the
// tester's own user in a temporary runtime folder and HOME (no system daemon,
// no D-Bus), with two null sinks; the first one's monitor is the default source.  What
// is played into the sink can be captured from the monitor, as a radio's
// audio would be, through the ALSA "pulse" device that PortAudio lists.
//
//   PrivateSoundServer server;
//   if (!server.start(reason)) GTEST_SKIP() << reason;
//   ... the program with server.clientEnvironment() ...
//   server.play("radio.wav", PrivateSoundServer::kSink, reason);

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "support/sim_station.h"

namespace tavrin::testing {

class PrivateSoundServer {
 public:
  static constexpr const char* kSink = "tavrin_radio";   // its monitor is the default source
  static constexpr const char* kOtherSink = "tavrin_sdr";  // another program's output

  PrivateSoundServer() = default;
  ~PrivateSoundServer();
  PrivateSoundServer(const PrivateSoundServer&) = delete;
  PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

  // Starts the server; returns once it takes clients (the daemon's parent
  // waits for that), or false with the reason (a tool missing, the server's
  // own last words).
  bool start(std::string& reason);
  // What a client needs to find this server and no other.
  std::vector<std::pair<std::string, std::string>> clientEnvironment() const;
  // Plays a sound file into a sink to its end (paplay); false with the reason.
  bool play(const std::string& path, const std::string& sink, std::string& reason) const;
  // Runs a program as a client of this server; its exit status, its output in `output`.
  int runClient(const std::vector<std::string>& arguments, std::string& output) const;

 private:
  TempFolder folder_;
  pid_t daemon_ = -1;
};

}  // namespace tavrin::testing
