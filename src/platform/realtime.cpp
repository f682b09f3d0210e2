#include "platform/realtime.h"

#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace tavrin {

namespace {

// High enough to pre-empt every ordinary task, low enough to leave the
// kernel's own real-time threads (priority 50 and up) ahead of us.
constexpr int kWantedPriority = 20;

bool trySchedFifo(int priority) {
  sched_param param{};
  param.sched_priority = priority;
  // Children never inherit real-time scheduling from us.
  return sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

}  // namespace

RealtimeTiming applyRealtimeTiming() {
  RealtimeTiming result;
  std::string refusal;

  if ((sched_getscheduler(0) & ~SCHED_RESET_ON_FORK) == SCHED_FIFO) {
    sched_param param{};
    sched_getparam(0, &param);
    result.fifo = true;
    result.priority = param.sched_priority;
  } else if (trySchedFifo(kWantedPriority)) {
    result.fifo = true;
    result.priority = kWantedPriority;
  } else {
    int firstError = errno;
    // An unprivileged user may still hold a real-time allowance (RLIMIT_RTPRIO,
    // given by the system's limits configuration): use what it permits.
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur > 0) {
      int allowed = static_cast<int>(limit.rlim_cur < kWantedPriority ? limit.rlim_cur : kWantedPriority);
      if (trySchedFifo(allowed)) {
        result.fifo = true;
        result.priority = allowed;
      }
    }
    if (!result.fifo) refusal = std::strerror(firstError);
  }

  result.fineSlack = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;

  if (result.fifo) {
    result.description = "SCHED_FIFO priority " + std::to_string(result.priority);
  } else {
    result.description = "normal scheduling (SCHED_FIFO refused: " + refusal + ")";
  }
  result.description += result.fineSlack ? ", timer slack 1 ns" : ", default timer slack";
  return result;
}

std::string enableRealtimeTiming() { return applyRealtimeTiming().description; }

}  // namespace tavrin
