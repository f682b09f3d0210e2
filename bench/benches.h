#pragma once
// The benchmarks of build/tavrin-bench, one subcommand each.  Each prints its
// table and ends with one summary line of name=value figures.

#include <string>
#include <vector>

namespace tavrin::bench {

int runKeyingBench(const std::vector<std::string>& args);
int runReceiveBench(const std::vector<std::string>& args);
int runLogBench(const std::vector<std::string>& args);
int runAudioBench(const std::vector<std::string>& args);
int runWritesBench(const std::vector<std::string>& args);
int runSkimmerBench(const std::vector<std::string>& args);
int runGuardBench(const std::vector<std::string>& args);

}  // namespace tavrin::bench
