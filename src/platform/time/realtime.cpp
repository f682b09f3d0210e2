#include "platform/time/realtime.h"

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/time/realtime_kit.h"
#include "platform/files/system_calls.h"

namespace tavrin {

namespace {

// High enough to pre-empt every ordinary task, low enough to leave the
// kernel's own real-time threads (priority 50 and up) ahead of us.
constexpr int kWantedPriority = 20;
// Without it: the shortest time slice the kernel gives an ordinary task.
constexpr int64_t kShortSliceMicros = 100;

// A real-time thread that spins for longer than RLIMIT_RTTIME allows gets
// SIGXCPU (and, past a hard limit, is killed).  Keying blocks at every
// element, so this is only a guard: the thread that was made real-time goes
// back to ordinary scheduling instead of ending.
pid_t guardedRealtimeThread = 0;

void onRealtimeCpuExceeded(int) {
  sched_param ordinary{};
  ::sched_setscheduler(guardedRealtimeThread, SCHED_OTHER, &ordinary);
}

}  // namespace

void guardRealtimeCpuLimit() {
  if (guardedRealtimeThread == 0) return;
  struct sigaction action {};
  action.sa_handler = onRealtimeCpuExceeded;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGXCPU, &action, nullptr);
}

namespace {

// The kernel's struct sched_attr (its header clashes with <sched.h>).
struct SchedulingAttributes {
  uint32_t size;
  uint32_t sched_policy;
  uint64_t sched_flags;
  int32_t sched_nice;
  uint32_t sched_priority;
  uint64_t sched_runtime;
  uint64_t sched_deadline;
  uint64_t sched_period;
  uint32_t sched_util_min;
  uint32_t sched_util_max;
};

RealtimeTiming granted(const std::string& policy, int priority, const std::string& by) {
  RealtimeTiming timing;
  timing.realtime = true;
  timing.policy = policy;
  timing.priority = priority;
  timing.grantedBy = by;
  return timing;
}

class MachineScheduling : public SchedulingSystem {
 public:
  std::string realtimePolicy(int& priority) override {
    int policy = ::sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    if (policy != SCHED_FIFO && policy != SCHED_RR) return "";
    sched_param param{};
    ::sched_getparam(0, &param);
    priority = param.sched_priority;
    return policy == SCHED_FIFO ? "SCHED_FIFO" : "SCHED_RR";
  }
  int setFifo(int priority) override {
    sched_param param{};
    param.sched_priority = priority;
    // Children never inherit real-time scheduling from us.
    return ::sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0 ? 0 : -errno;
  }
  long realtimePriorityLimit() override {
    rlimit limit{};
    if (::getrlimit(RLIMIT_RTPRIO, &limit) != 0) return 0;
    return limit.rlim_cur == RLIM_INFINITY ? 99 : static_cast<long>(limit.rlim_cur);
  }
  int limitRealtimeCpu(int64_t micros) override {
    rlimit limit{};
    if (::getrlimit(RLIMIT_RTTIME, &limit) != 0) return -errno;
    rlim_t wanted = static_cast<rlim_t>(micros);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= wanted) return 0;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    return ::setrlimit(RLIMIT_RTTIME, &limit) == 0 ? 0 : -errno;
  }
  bool setFineTimerSlack() override { return ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0; }
  int shortenSlice(int64_t micros) override {
    SchedulingAttributes attributes{};
    if (::syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0) return -errno;
    attributes.size = sizeof attributes;
    attributes.sched_flags = 0;
    // For ordinary scheduling the runtime is the slice asked for; the nice
    // value and the policy stay as they are.
    attributes.sched_runtime = static_cast<uint64_t>(micros) * 1000;
    return ::syscall(SYS_sched_setattr, 0, &attributes, 0) == 0 ? 0 : -errno;
  }
  uint64_t threadId() override { return static_cast<uint64_t>(::syscall(SYS_gettid)); }
  std::unique_ptr<RealtimeKit> connectRealtimeKit(std::string& why) override { return connectSystemRealtimeKit(why); }
};

// Asks RealtimeKit for the calling thread; "" when granted, else why not.
std::string askRealtimeKit(SchedulingSystem& system, RealtimeTiming& result) {
  std::string why;
  std::unique_ptr<RealtimeKit> kit = system.connectRealtimeKit(why);
  if (!kit) return why;
  int64_t maxPriority = 0, maxCpuMicros = 0;
  if (!kit->property("MaxRealtimePriority", maxPriority, why)) return why;
  if (!kit->property("RTTimeUSecMax", maxCpuMicros, why)) return why;
  if (maxPriority < 1) return "it grants no real-time priority";
  // The kit grants nothing to a process that could spin at real-time
  // priority without a limit.
  if (int failed = system.limitRealtimeCpu(maxCpuMicros); failed < 0)
    return "RLIMIT_RTTIME not set: " + errorText(failed);
  int priority = static_cast<int>(std::min<int64_t>(maxPriority, kWantedPriority));
  uint64_t thread = system.threadId();
  if (!kit->makeThreadRealtime(thread, static_cast<uint32_t>(priority), why)) return why;
  guardedRealtimeThread = static_cast<pid_t>(thread);
  result = granted("SCHED_RR", priority, "RealtimeKit");
  return "";
}

}  // namespace

SchedulingSystem& realSchedulingSystem() {
  static MachineScheduling machine;
  return machine;
}

RealtimeTiming applyRealtimeTiming(SchedulingSystem& system) {
  RealtimeTiming result;
  std::string refusals;

  int priority = 0;
  if (std::string policy = system.realtimePolicy(priority); !policy.empty()) {
    result = granted(policy, priority, "already in force");
  } else if (int refused = system.setFifo(kWantedPriority); refused == 0) {
    result = granted("SCHED_FIFO", kWantedPriority, "privilege");
  } else {
    refusals = "SCHED_FIFO refused: " + errorText(refused);
    // An unprivileged user may still hold a real-time allowance: use what it permits.
    long allowed = std::min<long>(system.realtimePriorityLimit(), kWantedPriority);
    if (allowed > 0 && system.setFifo(static_cast<int>(allowed)) == 0) {
      result = granted("SCHED_FIFO", static_cast<int>(allowed), "RLIMIT_RTPRIO");
    } else {
      refusals += allowed > 0 ? "; RLIMIT_RTPRIO " + std::to_string(allowed) + " refused" : "; RLIMIT_RTPRIO 0";
      std::string why = askRealtimeKit(system, result);
      if (!result.realtime) refusals += "; RealtimeKit: " + why;
    }
  }

  result.fineSlack = system.setFineTimerSlack();
  if (!result.realtime) result.shortSlice = system.shortenSlice(kShortSliceMicros) == 0;

  if (result.realtime) {
    result.description = result.policy + " priority " + std::to_string(result.priority) + " (" + result.grantedBy + ")";
  } else {
    result.description = std::string("normal scheduling") + (result.shortSlice ? " with a 0.1 ms slice" : "") +
                         " (" + refusals + ")";
  }
  result.description += result.fineSlack ? ", timer slack 1 ns" : ", default timer slack";
  return result;
}

RealtimeTiming applyRealtimeTiming() { return applyRealtimeTiming(realSchedulingSystem()); }

std::string enableRealtimeTiming() { return applyRealtimeTiming().description; }

}  // namespace tavrin
