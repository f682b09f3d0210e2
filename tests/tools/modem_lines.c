/* Modem lines for a pseudo-terminal, which has none: loaded into the program
 * (LD_PRELOAD) by the tests and benchmarks that key through a serial line.
 * The line changes the system refuses on a pseudo-terminal (TIOCMBIS,
 * TIOCMBIC, TIOCMSET) are taken as a serial port's driver would take them and
 * each one is written to the file MODEM_LINES_LOG names, one line per line
 * changed: "DTR 1", "RTS 0".  TIOCMGET reads back what this process set.
 * Real serial ports are left alone: only what the system refuses is taken. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

typedef int (*ioctl_call)(int, unsigned long, ...);

static int lines_set; /* TIOCM_ bits, this process's view */

static void tell(const char *name, int on) {
  const char *path = getenv("MODEM_LINES_LOG");
  if (!path) return;
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[8];
  size_t n = strlen(name);
  memcpy(line, name, n);
  line[n++] = ' ';
  line[n++] = on ? '1' : '0';
  line[n++] = '\n';
  ssize_t ignored = write(fd, line, n);
  (void)ignored;
  close(fd);
}

/* Every line the call names is told, changed or not: another process (the
 * key guard) sharing the port does not know what this one set. */
static void change(int named, int now) {
  static const struct { int bit; const char *name; } kLines[] = {{TIOCM_DTR, "DTR"}, {TIOCM_RTS, "RTS"}};
  for (size_t i = 0; i < sizeof kLines / sizeof kLines[0]; ++i)
    if (named & kLines[i].bit) tell(kLines[i].name, (now & kLines[i].bit) != 0);
  lines_set = now;
}

int ioctl(int fd, unsigned long request, ...) {
  va_list arguments;
  va_start(arguments, request);
  void *argument = va_arg(arguments, void *);
  va_end(arguments);
  static ioctl_call real;
  if (!real) real = (ioctl_call)dlsym(RTLD_NEXT, "ioctl");
  int result = real(fd, request, argument);
  if (result == 0 || errno != ENOTTY || !isatty(fd)) return result;
  int *bits = (int *)argument;
  switch (request) {
    case TIOCMBIS: change(*bits, lines_set | *bits); return 0;
    case TIOCMBIC: change(*bits, lines_set & ~*bits); return 0;
    case TIOCMSET: change(TIOCM_DTR | TIOCM_RTS, *bits); return 0;
    case TIOCMGET: *bits = lines_set; return 0;
    default: return result;
  }
}
