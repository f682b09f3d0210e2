#pragma once
// Timing on a busy machine: the keying thread asks for real-time scheduling
// and the finest timer slack the system allows, so that the sleeps before each
// key edge wake on time even with every core loaded.  Where the system says
// no, the program runs on as it is, without a word on screen.

#include <string>

namespace tavrin {

struct RealtimeTiming {
  bool fifo = false;        // SCHED_FIFO granted
  int priority = 0;         // its priority when granted
  bool fineSlack = false;   // timer slack set to 1 ns
  std::string description;  // one line: what is in force and why
};

// Applies to the calling thread (and the threads it starts afterwards); safe
// to call more than once.  Returns what is now in force.
RealtimeTiming applyRealtimeTiming();

// The same, returning the one-line description, e.g. "SCHED_FIFO priority 20,
// timer slack 1 ns" (what the keying benchmark prints).
std::string enableRealtimeTiming();

}  // namespace tavrin
