#include "support/sound_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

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

bool programOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t at = 0; at <= dirs.size();) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    if (::access((dirs.substr(at, end - at) + "/" + name).c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

std::vector<std::pair<std::string, std::string>> PrivateSoundServer::clientEnvironment() const {
  const std::string runtime = (folder_.path() / "runtime").string();
  return {{"XDG_RUNTIME_DIR", runtime},
          {"PULSE_SERVER", "unix:" + runtime + "/pulse/native"},
          {"HOME", (folder_.path() / "home").string()}};
}

int PrivateSoundServer::runClient(const std::vector<std::string>& arguments, std::string& output) const {
  const std::string outputFile = (folder_.path() / "client.out").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // A clean environment: this server and nothing of the tester's own sound setup.
  std::vector<std::string> environment{"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8"};
  for (const auto& [name, value] : clientEnvironment()) environment.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    output = arguments[0] + " cannot be started";
    return -1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  output = readWhole(outputFile);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
