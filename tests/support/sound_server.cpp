#include "support/sound_server.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/tool_run.h"

namespace tavrin::testing {

namespace {

std::string lastLines(const std::string& text, size_t count) {
  size_t at = text.size();
  while (count-- > 0 && at > 0) {
    size_t found = text.rfind('\n', at - 1);
    if (found == std::string::npos) return text;
    at = found;
  }
  return text.substr(at == text.size() ? 0 : at + 1);
}

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> PrivateSoundServer::clientEnvironment() const {
  const std::string runtime = (folder_.path() / "runtime").string();
  return {{"XDG_RUNTIME_DIR", runtime},
          {"PULSE_SERVER", "unix:" + runtime + "/pulse/native"},
          {"HOME", (folder_.path() / "home").string()}};
}

int PrivateSoundServer::runClient(const std::vector<std::string>& arguments, std::string& output) const {
  const std::string outputFile = (folder_.path() / "client.out").string();
  // A clean environment: this server and nothing of the tester's own sound setup.
  std::vector<std::string> environment{"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8"};
  for (const auto& [name, value] : clientEnvironment()) environment.push_back(name + "=" + value);
  bool started = false;
  int status = runTool(arguments, environment, outputFile, started);
  if (!started) {
    output = arguments[0] + " cannot be started";
    return -1;
  }
  output = readWhole(outputFile);
  return status;
}

bool PrivateSoundServer::start(std::string& reason) {
  for (const char* tool : {"pulseaudio", "paplay"}) {
    if (!programOnPath(tool)) {
      reason = std::string(tool) + " is not installed (Debian packages pulseaudio and pulseaudio-utils)";
      return false;
    }
  }
  const std::string runtime = (folder_.path() / "runtime").string();
  const std::string home = (folder_.path() / "home").string();
  // The runtime folder must be the user's own and private.
  if (::mkdir(runtime.c_str(), 0700) != 0 || ::mkdir(home.c_str(), 0700) != 0) {
    reason = "cannot make the server's folders";
    return false;
  }
  const std::string script = (folder_.path() / "server.pa").string();
  {
    std::ofstream out(script);
    out << "load-module module-native-protocol-unix\n"
        << "load-module module-null-sink sink_name=" << kSink << "\n"
        << "load-module module-null-sink sink_name=" << kOtherSink << "\n"
        << "set-default-sink " << kSink << "\n"
        << "set-default-source " << kSink << ".monitor\n";
  }
  const std::string log = (folder_.path() / "server.log").string();
  // -n: none of the system's own start-up script; the parent returns once
  // the daemon is up (or has failed).  A daemon whose test was killed before
  // it could stop it ends by itself two minutes after its last client.
  std::string output;
  int status = runClient({"pulseaudio", "--daemonize=yes", "-n", "-F", script, "--exit-idle-time=120",
                          "--use-pid-file=yes", "--log-target=file:" + log},
                         output);
  if (status != 0) {
    reason = "the sound server does not start: " + lastLines(readWhole(log) + output, 3);
    return false;
  }
  const std::string pid = readWhole(runtime + "/pulse/pid");
  daemon_ = static_cast<pid_t>(std::atol(pid.c_str()));
  if (daemon_ <= 0) {
    reason = "the sound server left no process id";
    return false;
  }
  return true;
}

bool PrivateSoundServer::play(const std::string& path, const std::string& sink, std::string& reason) const {
  std::string output;
  if (runClient({"paplay", "--device=" + sink, path}, output) == 0) return true;
  reason = "paplay: " + output;
  return false;
}

PrivateSoundServer::~PrivateSoundServer() {
  // The daemon this server started, by its id.
  if (daemon_ > 0) ::kill(daemon_, SIGTERM);
}

}  // namespace tavrin::testing
