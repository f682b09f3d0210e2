// Temporary until the keying benchmark lands; replaced by it.
#include <cstdio>
#include "benches.h"
namespace tavrin::bench {
int runKeyingBench(const std::vector<std::string>&) { std::printf("keying: not built yet\n"); return 1; }
}  // namespace tavrin::bench
