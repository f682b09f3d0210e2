#pragma once
// The real program in a real terminal, for end-to-end tests.
//
// A TerminalSession owns a temporary station folder and, once started, a
// detached tmux session on a private server socket in which the built
// program (TAVRIN_BINARY) runs with that folder as its working directory.
// The pane stays after the program ends, so its exit and its last screen can
// still be looked at.  The destructor kills the tmux server.
//
//   TerminalSession session;
//   session.folder().write("cw.dat", text);        // prepare files first
//   session.start();                                // or start({.arguments = {"AUTO"}})
//   ASSERT_TRUE(session.waitForText("SPEED"));
//   session.pressKey("Down");
//   session.sendKeys("w1aw");  session.pressKey("Enter");
//   session.signal(SIGTERM);
//   ASSERT_TRUE(session.waitForExit());
//   EXPECT_TRUE(session.alternateScreenOff());
//   EXPECT_EQ(session.traceLines().back(), ...);
//
// Every wait polls the screen (about every 20 ms) until its condition holds
// or the time limit passes, and reports which; nothing sleeps a fixed time.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/sim_station.h"

namespace tavrin::testing {

class TerminalSession {
 public:
  struct Options {
    std::vector<std::string> arguments;  // command-line words after the program
    // Extra environment variables for the program (added to, or replacing,
    // the defaults: TAVRIN_PORT_TRACE=<folder>/port.trace, TAVRIN_TONE=none).
    std::vector<std::pair<std::string, std::string>> environment;
    int columns = 80;
    int rows = 25;
    // Run as the foreground job of a job-control parent, so that the stop
    // signals stop it (a session leader of its own is never stopped by them).
    bool foregroundJob = false;
    // What runs in the terminal: the built program unless another is named
    // (a program found on the PATH that a test reads the screen of).
    std::string program;
  };

  static constexpr std::chrono::milliseconds DEFAULT_TIMEOUT{10000};

  TerminalSession();
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // The station folder (the program's working directory).
  const TempFolder& folder() const { return folder_; }
  // The port trace the program appends to (unless Options replaced it).
  std::filesystem::path traceFile() const { return folder_.path() / "port.trace"; }
  // The trace's lines ("<seconds> <address> <value>"); empty when there is none.
  std::vector<std::string> traceLines() const;

  // Starts the program; throws std::runtime_error when tmux cannot.
  void start(const Options& options);
  void start() { start(Options{}); }

  // Types text literally (no key names are interpreted).
  void sendKeys(const std::string& text);
  // Presses one named key: "Enter", "Escape", "BSpace", "Tab", "F1".."F12",
  // "Up", "Down", "Left", "Right", "Home", "End", "PPage", "NPage", "IC", "DC",
  // or any other tmux key name ("C-c").
  void pressKey(const std::string& name);

  // The screen as plain text, one line per row (trailing blanks dropped by tmux).
  std::string screenText();
  // The screen with its attributes as SGR escape sequences (capture-pane -e).
  std::string screenWithAttributes();
  // Polls until the predicate holds for the screen text, or the time is up.
  bool waitFor(const std::function<bool(const std::string&)>& predicate,
               std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
  bool waitForText(const std::string& text, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
  // Polls any condition (a file appearing, the program ending...).
  static bool waitUntil(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

  // The program's process id (the pane's process).
  pid_t programPid();
  // Sends a signal to the program.
  void signal(int signalNumber);
  // True while the program is stopped (job control).
  bool isStopped();
  // Closes the terminal under the program (the pane is killed: the program
  // gets SIGHUP and its terminal goes away).  The screen can no longer be read.
  void closeTerminal();
  // Waits for the program to end: the pane is dead, or (after closeTerminal)
  // the process is gone.
  bool waitForExit(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
  // After waitForExit: the program's exit status (-1 when it was ended by a
  // signal or is not known), or the signal that ended it (-1 when none).
  int exitStatus();
  int exitSignal();
  // True when the terminal is not on its alternate screen (restored).
  bool alternateScreenOff();
  // Resizes the terminal (the program gets SIGWINCH).
  void resize(int columns, int rows);

 private:
  std::string tmux(const std::vector<std::string>& arguments, bool mustSucceed = true);
  std::string paneFormat(const std::string& format);

  TempFolder folder_;
  std::string socketName_;
  bool started_ = false;
  bool terminalClosed_ = false;
  pid_t pid_ = -1;
  pid_t serverPid_ = -1;  // the tmux server
};

}  // namespace tavrin::testing
