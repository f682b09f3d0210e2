// Temporary until the receive benchmark lands; replaced by it.
#include <cstdio>
#include "benches.h"
namespace tavrin::bench {
int runReceiveBench(const std::vector<std::string>&) { std::printf("receive: not built yet\n"); return 1; }
}  // namespace tavrin::bench
