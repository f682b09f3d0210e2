#include "support/terminal_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tavrin::testing {

namespace {

constexpr std::chrono::milliseconds POLL_INTERVAL{20};
constexpr const char* SESSION = "main";

struct ProcessResult {
  int status = -1;  // exit code, or -1 when it did not exit normally
  std::string output;
  std::string errors;
};

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return text;
}

// The harness's own environment without what would tie the tmux client to an
// enclosing tmux, with a UTF-8 locale so that captures keep line-drawing chars.
std::vector<std::string> clientEnvironment() {
  std::vector<std::string> result;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    if (text.rfind("TMUX=", 0) == 0 || text.rfind("TMUX_PANE=", 0) == 0 ||
        text.rfind("LC_ALL=", 0) == 0 || text.rfind("LANG=", 0) == 0)
      continue;
    result.push_back(text);
  }
  result.push_back("LANG=C.UTF-8");
  result.push_back("LC_ALL=C.UTF-8");
  return result;
}

// Runs a program (no shell) and collects what it writes.  stderr goes to a
// pipe of its own; both are read by one thread each so neither can block.
ProcessResult runProgram(const std::vector<std::string>& argv) {
  int outPipe[2], errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envText = clientEnvironment();
  std::vector<char*> env;
  for (const std::string& e : envText) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);

  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  ProcessResult result;
  if (spawned != 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    result.errors = std::string("cannot run ") + argv[0] + ": " + std::strerror(spawned);
    return result;
  }
  std::thread errorReader([&] { result.errors = readAll(errPipe[0]); });
  result.output = readAll(outPipe[0]);
  errorReader.join();
  ::close(outPipe[0]);
  ::close(errPipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

// Gone, or a zombie nobody has reaped yet: either way it has ended.
bool processEnded(pid_t pid) {
  if (pid <= 0) return true;
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

}  // namespace

TerminalSession::TerminalSession()
    : socketName_("tavrin-" + folder_.path().filename().string()) {}

TerminalSession::~TerminalSession() {
  if (!started_) return;
  tmux({"kill-server"}, false);
  // A program that outlived its terminal is not left behind.
  if (pid_ > 0 && !waitUntil([&] { return processEnded(pid_); }, std::chrono::milliseconds(2000)))
    ::kill(pid_, SIGKILL);
}

std::string TerminalSession::tmux(const std::vector<std::string>& arguments, bool mustSucceed) {
  std::vector<std::string> argv = {"tmux", "-u", "-L", socketName_, "-f", "/dev/null"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ProcessResult result = runProgram(argv);
  if (mustSucceed && result.status != 0) {
    std::string command;
    for (const std::string& a : arguments) command += " " + a;
    throw std::runtime_error("tmux" + command + " failed: " + trimmed(result.errors));
  }
  return result.output;
}

std::string TerminalSession::paneFormat(const std::string& format) {
  return trimmed(tmux({"display-message", "-p", "-t", SESSION, format}));
}

void TerminalSession::start(const Options& options) {
  if (started_) throw std::logic_error("TerminalSession started twice");
  // The program gets a clean environment: only what is listed here, so the
  // tester's own settings never change what a test sees.
  std::map<std::string, std::string> environment = {
      {"PATH", "/usr/local/bin:/usr/bin:/bin"},
      {"HOME", folder_.path().string()},
      {"LANG", "C.UTF-8"},
      {"TERM", "tmux-256color"},
      {"TAVRIN_PORT_TRACE", traceFile().string()},
      {"TAVRIN_TONE", "none"},
  };
  for (const auto& [name, value] : options.environment) environment[name] = value;

  std::vector<std::string> arguments = {
      // Options first, so that the pane is made the right size and kept after
      // the program ends.
      "start-server", ";",
      "set-option", "-s", "exit-empty", "off", ";",
      "set-option", "-g", "status", "off", ";",
      "set-option", "-g", "remain-on-exit", "on", ";",
      "set-option", "-g", "default-terminal", environment["TERM"], ";",
      "new-session", "-d", "-s", SESSION, "-x", std::to_string(options.columns), "-y",
      std::to_string(options.rows), "-c", folder_.path().string(),
      // More than one word: tmux runs it directly, no shell; env execs the
      // program in its own process, so the pane's pid is the program's.
      "/usr/bin/env", "-i"};
  for (const auto& [name, value] : environment) arguments.push_back(name + "=" + value);
  if (options.foregroundJob) arguments.push_back(TAVRIN_FOREGROUND_JOB);
  arguments.push_back(options.program.empty() ? std::string(TAVRIN_BINARY) : options.program);
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  started_ = true;
  tmux(arguments);
  std::string pid = paneFormat("#{pane_pid}");
  pid_ = pid.empty() ? -1 : static_cast<pid_t>(std::stol(pid));
  if (options.foregroundJob && pid_ > 0) {
    // The program is the job parent's only child.
    pid_t parent = pid_;
    pid_ = -1;
    waitUntil([&] {
      std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
      long child = 0;
      if (!(children >> child)) return false;
      pid_ = static_cast<pid_t>(child);
      return true;
    });
  }
  std::string server = paneFormat("#{pid}");
  serverPid_ = server.empty() ? -1 : static_cast<pid_t>(std::stol(server));
}

void TerminalSession::sendKeys(const std::string& text) {
  tmux({"send-keys", "-t", SESSION, "-l", "--", text});
}

void TerminalSession::pressKey(const std::string& name) { tmux({"send-keys", "-t", SESSION, name}); }

std::string TerminalSession::screenText() {
  return tmux({"capture-pane", "-p", "-t", SESSION});
}

std::string TerminalSession::screenWithAttributes() {
  return tmux({"capture-pane", "-p", "-e", "-t", SESSION});
}

bool TerminalSession::waitUntil(const std::function<bool()>& condition,
                                std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
}

bool TerminalSession::waitFor(const std::function<bool(const std::string&)>& predicate,
                              std::chrono::milliseconds timeout) {
  if (terminalClosed_) return false;
  return waitUntil([&] { return predicate(screenText()); }, timeout);
}

bool TerminalSession::waitForText(const std::string& text, std::chrono::milliseconds timeout) {
  return waitFor([&](const std::string& screen) { return screen.find(text) != std::string::npos; },
                 timeout);
}

pid_t TerminalSession::programPid() { return pid_; }

void TerminalSession::signal(int signalNumber) {
  if (pid_ > 0) ::kill(pid_, signalNumber);
}

bool TerminalSession::isStopped() {
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string line;
  if (pid_ <= 0 || !std::getline(stat, line)) return false;
  size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
}

void TerminalSession::closeTerminal() {
  tmux({"kill-pane", "-t", SESSION}, false);
  terminalClosed_ = true;
}

bool TerminalSession::waitForExit(std::chrono::milliseconds timeout) {
  if (terminalClosed_) return waitUntil([&] { return processEnded(pid_); }, timeout);
  // The pane is dead once its output has ended; how the program ended is
  // known a moment later, when tmux has reaped it.
  return waitUntil(
      [&] {
        if (paneFormat("#{pane_dead}") != "1") return false;
        if (paneFormat("#{pane_dead_status}#{pane_dead_signal}") != "") return true;
        // Now and then the tmux server misses the end of its child and leaves
        // it a zombie; another child signal makes it look again.
        if (serverPid_ > 0 && processEnded(pid_)) ::kill(serverPid_, SIGCHLD);
        return false;
      },
      timeout);
}

int TerminalSession::exitStatus() {
  if (terminalClosed_) return -1;
  std::string status = paneFormat("#{pane_dead_status}");
  return status.empty() ? -1 : std::stoi(status);
}

int TerminalSession::exitSignal() {
  if (terminalClosed_) return -1;
  std::string signalNumber = paneFormat("#{pane_dead_signal}");
  return signalNumber.empty() ? -1 : std::stoi(signalNumber);
}

bool TerminalSession::alternateScreenOff() { return paneFormat("#{alternate_on}") == "0"; }

void TerminalSession::resize(int columns, int rows) {
  tmux({"resize-window", "-t", SESSION, "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::vector<std::string> TerminalSession::traceLines() const {
  std::vector<std::string> lines;
  std::ifstream in(traceFile());
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace tavrin::testing
