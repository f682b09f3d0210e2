/*
 * Turns a text into a sound file by running ebook2cw as a separate program. The text goes into a
 * uniquely named file, the settings become command-line arguments, and the program runs with its
 * HOME pointed at the working folder. The text file is removed after the run whatever its outcome,
 * while the sound file is left for the caller. Failures come back as an empty path or false, with
 * the reason filled in.
 */
#include "support/external_keyer.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "support/tool_run.h"

extern char** environ;

namespace tavrin::testing {

namespace {

constexpr const char* kKeyer = "ebook2cw";

// Runs the program with its output out of sight and HOME in `home`; its exit
// status, or -1 when it cannot start or is stopped by a signal.
int runQuietly(const std::vector<std::string>& arguments, const std::string& home) {
  std::vector<std::string> environment;
  // The inherited HOME is left out, so the list holds just the one added below.
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("HOME=", 0) != 0) environment.push_back(*e);
  environment.push_back("HOME=" + home);
  bool started = false;
  // `started` is not passed on; callers tell a failed start by the negative status.
  return runTool(arguments, environment, "", started);
}

}  // namespace

bool externalKeyerPresent(std::string& reason) {
  if (programOnPath(kKeyer)) return true;
  reason = std::string(kKeyer) + " is not installed (Debian package " + kKeyer + ")";
  return false;
}

std::string keyWithExternalKeyer(const ExternalKeying& keying, const std::string& folder, std::string& reason) {
  // The process id separates test programs sharing a folder, and the atomic counter separates
  // calls and threads within one program.
  static std::atomic<int> counter{0};
  const std::string name = folder + "/keyed" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  {
    // The enclosing block closes the file before the keyer opens it.
    std::ofstream out(name + ".txt", std::ios::binary);
    out << keying.text << "\n";
    if (!out) {
      reason = "cannot write " + name + ".txt";
      return "";
    }
  }
  // The edge is passed as a number of samples: 0.005 s at 11025 a second is 55.125, rounded to 55.
  const std::string edge = std::to_string(std::lround(keying.edgeSeconds * keying.sampleRate));
  // No chapters and no paragraph sign.
  std::vector<std::string> arguments{kKeyer, "-w", std::to_string(std::lround(keying.wpm)), "-f",
                                     std::to_string(std::lround(keying.pitchHz)), "-s",
                                     std::to_string(keying.sampleRate), "-R", edge, "-F", edge, "-p", "-c", "",
                                     "-o", name};
  // Ogg takes precedence, so a bit rate set along with it is ignored.
  if (keying.ogg) arguments.push_back("-O");
  else if (keying.mp3Kbps > 0) arguments.insert(arguments.end(), {"-b", std::to_string(keying.mp3Kbps)});
  arguments.push_back(name + ".txt");
  const int status = runQuietly(arguments, folder);
  ::unlink((name + ".txt").c_str());
  const std::string path = name + (keying.ogg ? ".ogg" : ".mp3");
  // A zero exit status is not enough: the sound file must also be there and readable.
  if (status != 0 || ::access(path.c_str(), R_OK) != 0) {
    reason = std::string(kKeyer) + (status < 0 ? " cannot be started" : " wrote no file");
    return "";
  }
  return path;
}

}  // namespace tavrin::testing
