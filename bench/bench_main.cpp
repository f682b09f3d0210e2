// build/tavrin-bench <keying|receive|audio|log|writes|skimmer|guard> [options]

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "benches.h"

namespace {

struct Subcommand {
  const char* name;
  int (*run)(const std::vector<std::string>&);
  const char* what;
};

// Both the dispatch and the usage text read this table, so a new bench needs just one entry here.
// The name is matched exactly, and the function's return value becomes the exit status.
constexpr Subcommand kSubcommands[] = {
    {"keying", tavrin::bench::runKeyingBench,
     "key edges of the program on a terminal against the counts, 5 to 60 WPM (--load, --unprivileged, --listen)"},
    {"receive", tavrin::bench::runReceiveBench, "character error rate of the receiver over generated signals"},
    {"audio", tavrin::bench::runAudioBench, "character error rate of reception from audio in noise; detector cost"},
    {"log", tavrin::bench::runLogBench, "start-up, duplicate check, search and totals on large logs"},
    {"writes", tavrin::bench::runWritesBench, "a capture and a finished entry, each safely on the disk (--folder)"},
    {"skimmer", tavrin::bench::runSkimmerBench, "calls spotted on keyed bands of 12, 60 and 150 stations; bank and channel cost"},
    {"guard", tavrin::bench::runGuardBench,
     "the key guard's time from kill -9 to key up and PTT off, per kind of line (--runs N, 50)"},
};

}  // namespace

// Runs the bench named by the first argument and passes it the arguments after that name, an empty
// list when there are none. The count is checked first because argv[1] is null without arguments.
int main(int argc, char** argv) {
  if (argc >= 2) {
    for (const Subcommand& s : kSubcommands)
      if (std::strcmp(argv[1], s.name) == 0) return s.run(std::vector<std::string>(argv + 2, argv + argc));
  }
  // Reached with no subcommand or an unknown one; the status of 2 reports the wrong usage.
  std::fprintf(stderr, "usage: tavrin-bench <subcommand> [options]\n");
  for (const Subcommand& s : kSubcommands) std::fprintf(stderr, "  %-8s %s\n", s.name, s.what);
  return 2;
}
