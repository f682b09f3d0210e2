#pragma once
// The key guard: a small process started with the program that puts the key
// up and PTT off the moment the program is gone, however it ends (kill -9
// included, which nothing inside the program can answer).
//
// It holds its own way to each line: the inherited descriptors of the
// keying port and of a PTT line, its own connection to rigctld (or, for a
// rig on its own cable, the rig opened anew once the program has let go of
// it).  It learns of the program's end from a pipe whose writing end only
// the program holds: the end of file comes when the program does.  The
// program tells it over the same pipe where the key register is ("key
// ADDRESS UP") and, when it has itself made the station safe on its way out,
// "safe".  It does nothing else, never keys, and ends once the station is
// safe.  It is this same executable, started with the word --key-guard.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ports/safe_line.h"
#include "platform/rig/rig_setting.h"

namespace tavrin {

class Devices;

constexpr const char* kKeyGuardWord = "--key-guard";

struct KeyGuardPlan {
  SafeLines lines;
  int traceFd = -1;  // the port trace, told of what the guard writes
  int64_t traceStartMicros = 0;
  int keyAddress = 888;
  int keyUpValue = 0;
  bool pttTraced = false;          // the station has PTT: "PTT 0" goes into the trace
  std::optional<RigSetting> rig;  // PTT through this rig
};

// What the guard of these devices holds; `rigPtt` when PTT is the rig's.
KeyGuardPlan keyGuardPlan(const Devices& devices, const RigSetting* rigPtt);
// The plan as one command-line word, and back; false for a word that is not one.
std::string keyGuardPlanText(const KeyGuardPlan& plan);
bool parseKeyGuardPlan(const std::string& text, KeyGuardPlan& plan);

// Whether there is anything to guard: a line outside the program, a trace
// to tell, a rig's PTT (the simulated port alone has none).
bool keyGuardHasWork(const KeyGuardPlan& plan);
// Starts the guard and has `devices` tell it where the key register moves;
// false with the problem (the program then runs unguarded, and says so).
bool startKeyGuard(Devices& devices, const KeyGuardPlan& plan, std::string& problem);
// The program has put the key up and PTT off itself: async-signal-safe.
void tellKeyGuardSafe() noexcept;

// The guard process itself, from its command-line word; its exit status.
int runKeyGuard(const std::string& planText);

}  // namespace tavrin
