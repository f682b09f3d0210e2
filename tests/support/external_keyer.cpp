#include "support/external_keyer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

extern char** environ;

namespace tavrin::testing {

namespace {

constexpr const char* kKeyer = "ebook2cw";

// Runs the program with its output out of sight and HOME in `home`; its exit
// status, or -1 when it cannot start or is stopped by a signal.
int runQuietly(const std::vector<std::string>& arguments, const std::string& home) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("HOME=", 0) != 0) environment.push_back(*e);
  environment.push_back("HOME=" + home);
  std::vector<char*> argv, envp;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool externalKeyerPresent(std::string& reason) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t at = 0; at <= dirs.size();) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(at, end - at) + "/" + kKeyer;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  reason = std::string(kKeyer) + " is not installed (Debian package " + kKeyer + ")";
  return false;
}

std::string keyWithExternalKeyer(const ExternalKeying& keying, const std::string& folder, std::string& reason) {
  static std::atomic<int> counter{0};
  const std::string name = folder + "/keyed" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  {
    std::ofstream out(name + ".txt", std::ios::binary);
    out << keying.text << "\n";
    if (!out) {
      reason = "cannot write " + name + ".txt";
      return "";
    }
  }
  const std::string edge = std::to_string(std::lround(keying.edgeSeconds * keying.sampleRate));
  // No chapters and no paragraph sign.
  std::vector<std::string> arguments{kKeyer, "-w", std::to_string(std::lround(keying.wpm)), "-f",
                                     std::to_string(std::lround(keying.pitchHz)), "-s",
                                     std::to_string(keying.sampleRate), "-R", edge, "-F", edge, "-p", "-c", "",
                                     "-o", name};
  if (keying.ogg) arguments.push_back("-O");
  else if (keying.mp3Kbps > 0) arguments.insert(arguments.end(), {"-b", std::to_string(keying.mp3Kbps)});
  arguments.push_back(name + ".txt");
  const int status = runQuietly(arguments, folder);
  ::unlink((name + ".txt").c_str());
  const std::string path = name + (keying.ogg ? ".ogg" : ".mp3");
  if (status != 0 || ::access(path.c_str(), R_OK) != 0) {
    reason = std::string(kKeyer) + (status < 0 ? " cannot be started" : " wrote no file");
    return "";
  }
  return path;
}

}  // namespace tavrin::testing
