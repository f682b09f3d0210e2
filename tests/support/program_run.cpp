/*
 * Runs the built program through a shell, collects its joined output until that ends, then turns
 * the wait status into an exit code.
 */
#include "support/program_run.h"

#include <sys/wait.h>

#include <cstdio>

namespace tavrin::testing {

int runProgram(const std::filesystem::path& folder, const std::string& words, std::string& output,
               int limitSeconds) {
  // Five seconds after the first signal, -k sends KILL to a program still running.
  std::string limit = limitSeconds > 0 ? "timeout -k 5 " + std::to_string(limitSeconds) + " " : "";
  std::string command = "cd '" + folder.string() + "' && " + limit + "'" + TAVRIN_BINARY + "' " + words + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  output.clear();
  char block[512];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) output.append(block, got);
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tavrin::testing
