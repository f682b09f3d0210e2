#pragma once
// Timing on a busy machine: the keying thread asks for real-time scheduling
// and the finest timer slack the system allows, so that the sleeps before each
// key edge wake on time even with every core loaded.  Three ways lead there,
// tried in turn: the privilege to set it (root, or CAP_SYS_NICE); a real-time
// allowance for the user (RLIMIT_RTPRIO, given by the system's limits
// configuration, for example a line in /etc/security/limits.d/); and, on a
// desktop, RealtimeKit on the system bus, the service that gives sound
// servers their priority.  Where the system says no, the program runs on
// with ordinary scheduling, without a word on screen, and asks for a short
// time slice instead (a kernel that has them lets a waking task with a short
// slice pre-empt the others at once).

#include <cstdint>
#include <memory>
#include <string>

namespace tavrin {

struct RealtimeTiming {
  bool realtime = false;    // SCHED_FIFO or SCHED_RR in force
  std::string policy;       // "SCHED_FIFO", "SCHED_RR", or "" when not granted
  int priority = 0;         // its priority when granted
  std::string grantedBy;    // "privilege", "RLIMIT_RTPRIO", "RealtimeKit", "already in force"
  bool fineSlack = false;   // timer slack set to 1 ns
  bool shortSlice = false;  // without real-time priority: the short time slice taken
  std::string description;  // one line: what is in force and why
};

// RealtimeKit (org.freedesktop.RealtimeKit1) as the program uses it.
class RealtimeKit {
 public:
  virtual ~RealtimeKit() = default;
  // An integer property of the kit ("MaxRealtimePriority", "RTTimeUSecMax");
  // false with the bus's error.
  virtual bool property(const std::string& name, int64_t& value, std::string& error) = 0;
  // Asks for round-robin real-time scheduling of one thread of this process.
  virtual bool makeThreadRealtime(uint64_t threadId, uint32_t priority, std::string& error) = 0;
};

// What getting real-time scheduling needs of the system, so that a test can
// play the system's part.  Calls that fail return -errno.
class SchedulingSystem {
 public:
  virtual ~SchedulingSystem() = default;
  // The calling thread's policy when it is real-time ("SCHED_FIFO" or
  // "SCHED_RR", with its priority); "" otherwise.
  virtual std::string realtimePolicy(int& priority) = 0;
  // SCHED_FIFO at this priority for the calling thread, not inherited by children.
  virtual int setFifo(int priority) = 0;
  // The soft limit RLIMIT_RTPRIO gives this process (0 when none).
  virtual long realtimePriorityLimit() = 0;
  // Sets the soft RLIMIT_RTTIME (CPU microseconds a real-time thread may use
  // without blocking), as RealtimeKit requires before it grants anything.
  virtual int limitRealtimeCpu(int64_t micros) = 0;
  virtual bool setFineTimerSlack() = 0;
  // Ordinary scheduling with a time slice of this length for the calling
  // thread: the kernel lets a waking task with a short slice pre-empt one
  // with a longer slice, so its wakes come on time with every core busy.
  virtual int shortenSlice(int64_t micros) = 0;
  virtual uint64_t threadId() = 0;
  // RealtimeKit on the system bus; null, with the reason, when it is not there.
  virtual std::unique_ptr<RealtimeKit> connectRealtimeKit(std::string& why) = 0;
};

// The machine itself.
SchedulingSystem& realSchedulingSystem();

// Applies to the calling thread (and the threads it starts afterwards); safe
// to call more than once.  Returns what is now in force.
RealtimeTiming applyRealtimeTiming(SchedulingSystem& system);
RealtimeTiming applyRealtimeTiming();

// After RealtimeKit granted real-time scheduling: the keying thread going
// over the CPU limit the kit asks for (SIGXCPU, as when a long log search
// runs without a pause) puts it back to normal scheduling instead of ending
// the program.  Call once the other signal handlers are in place; does
// nothing otherwise.
void guardRealtimeCpuLimit();

// The same, returning the one-line description, e.g. "SCHED_FIFO priority 20
// (privilege), timer slack 1 ns" (what the keying benchmark prints).
std::string enableRealtimeTiming();

}  // namespace tavrin
