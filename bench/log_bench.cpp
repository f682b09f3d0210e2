// Temporary until the log benchmark lands; replaced by it.
#include <cstdio>
#include "benches.h"
namespace tavrin::bench {
int runLogBench(const std::vector<std::string>&) { std::printf("log: not built yet\n"); return 1; }
}  // namespace tavrin::bench
