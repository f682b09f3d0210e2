#pragma once
// The real program on a pseudo-terminal, for the benchmarks that measure what
// the operator gets: the built binary started fresh in a station folder, its
// output kept as an 80 x 25 screen (libvterm), keys written as typed.
// Optionally it runs as an ordinary user, the way most operators run it.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace tavrin::bench {

// The program beside this benchmark's own executable.
std::string programBesideBench();

// The ordinary user an unprivileged run takes when started by root.
struct OrdinaryUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;
};
// "nobody" (or the first user it can find with a uid from 1000 up); false when none.
bool findOrdinaryUser(OrdinaryUser& user);

class TerminalProgram {
 public:
  struct Options {
    std::string binary;
    std::string folder;  // working directory: the station folder
    std::vector<std::pair<std::string, std::string>> environment;
    const OrdinaryUser* runAs = nullptr;  // drop to this user before exec (when root)
  };

  TerminalProgram();
  ~TerminalProgram();
  TerminalProgram(const TerminalProgram&) = delete;
  TerminalProgram& operator=(const TerminalProgram&) = delete;

  // Forks, execs the program on a new pseudo-terminal; false with a message.
  bool start(const Options& options, std::string& error);
  pid_t pid() const { return pid_; }
  // Monotonic time (microseconds) just before the exec was asked for.
  int64_t startedMicros() const { return startedMicros_; }

  // Takes in what the program wrote, waiting at most `waitMicros` for it.
  void pump(int64_t waitMicros);
  // The screen as text, rows joined by '\n'.
  std::string screenText() const;
  // Pumps until the screen holds the text or the time is up.
  bool waitForText(const std::string& text, int64_t timeoutMicros);
  // Monotonic time of the pump that first found the text (after waitForText).
  int64_t foundMicros() const { return foundMicros_; }

  void type(const std::string& bytes);
  // CPU time of the whole process so far, in microseconds (-1 when gone).
  int64_t cpuMicros() const;
  // Ends the program with SIGTERM (then SIGKILL) and reaps it.
  void finish();

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  int64_t startedMicros_ = 0;
  int64_t foundMicros_ = 0;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

int64_t monotonicMicrosNow();

}  // namespace tavrin::bench
