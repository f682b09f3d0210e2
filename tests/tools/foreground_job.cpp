// Runs a program as the foreground job of its terminal, the way a shell with
// job control does: in a process group of its own, whose parent stays in the
// session and waits through the program's stops.  Without it, a program that
// leads its own session (as in a fresh terminal) is never stopped by TSTP,
// TTIN or TTOU.  Ends as the program ended.
//
//   tavrin-foreground-job PROGRAM [ARGUMENTS...]

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENTS...]\n", argv[0]);
    return 2;
  }
  // Handing the terminal to another group is done from the background.
  ::signal(SIGTTOU, SIG_IGN);
  pid_t child = ::fork();
  if (child < 0) return 1;
  if (child == 0) {
    ::setpgid(0, 0);
    ::tcsetpgrp(STDIN_FILENO, ::getpid());
    ::signal(SIGTTOU, SIG_DFL);
    ::execv(argv[1], argv + 1);
    _exit(127);
  }
  ::setpgid(child, child);
  ::tcsetpgrp(STDIN_FILENO, child);
  // Signals meant for the job go to the program, not to this waiting parent.
  for (int signalNumber : {SIGINT, SIGQUIT, SIGTSTP, SIGHUP}) ::signal(signalNumber, SIG_IGN);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    ::signal(WTERMSIG(status), SIG_DFL);
    ::raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
