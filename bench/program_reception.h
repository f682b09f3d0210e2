#pragma once
// The program itself on a pseudo-terminal receiving a keyed 48 kHz file, as
// an operator runs it: its share of one core with F9 in keyboard mode and
// listening while typing, and how long after each letter ends in the sound it
// is on the screen.

#include <string>
#include <vector>

namespace tavrin::bench {

struct ProgramFigures {
  std::string problem;  // empty when it ran
  std::vector<double> cpuPercents;  // each run's
  double cpuPercent = 0;  // their median
  double seconds = 0;
  std::string received;
  // From the end of a letter's last element in the sound to the letter
  // shown on the screen, over the letters read right in every run.
  double lagMeanMs = 0, lagMaxMs = 0;
  size_t lagLetters = 0;
  size_t lateLetters = 0;  // more than kLateBeyondWaitMs beyond the wait for the letter gap
  // Listening while typing (TAVRIN_LISTEN=always) to the same file, without F9.
  std::vector<double> listenCpuPercents;
  double listenCpuPercent = 0;
};

ProgramFigures measureProgram(double rate);
// `readingName`: the reading the program used, for the lag's line.
void printProgramFigures(const ProgramFigures& program, const char* readingName);

}  // namespace tavrin::bench
