#pragma once
// The simulated platform: a virtual clock that moves only when the program
// waits, keys scripted at virtual times, every port write and tone call
// recorded with its virtual time.  The program's screens run on it unchanged,
// deterministically and as fast as the CPU allows.

#include <cstdint>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/time/clock.h"
#include "platform/terminal/console.h"
#include "platform/ports/devices.h"
#include "platform/ports/simulated_port.h"

namespace tavrin {

class SimClock : public Clock {
 public:
  int64_t monotonicMicros() override { return now_; }
  int64_t utcMicros() override { return utcAtStart_ + now_; }
  // A sleep ends at its deadline plus the wake-up latency set below; a spin
  // ends exactly on time.
  void sleepUntil(int64_t deadline) override {
    if (deadline > now_) now_ = deadline + (wakeLatency_ ? std::max<int64_t>(wakeLatency_(deadline), 0) : 0);
  }
  void spinUntil(int64_t deadline) override { if (deadline > now_) now_ = deadline; }

  void advance(int64_t micros) { if (micros > 0) now_ += micros; }
  // How late each sleep wakes (given the deadline it was asked for), the way
  // a real machine's wake-ups come late; none when not set.
  void setWakeLatency(std::function<int64_t(int64_t deadline)> latency) { wakeLatency_ = std::move(latency); }
  // Sets the wall clock so that "now" is the given UTC time.
  void setUtcNow(int64_t utcMicros) { utcAtStart_ = utcMicros - now_; }
  // Convenience: now is year-month-day hour:minute:second UTC.
  void setUtcNow(int year, int month, int day, int hour, int minute, double second);

 private:
  int64_t now_ = 1000000;  // a virtual second in, so that "time 0" never means "unset"
  int64_t utcAtStart_ = 1767225600LL * 1000000LL;  // 2026-01-01 00:00:00 UTC
  std::function<int64_t(int64_t)> wakeLatency_;
};

// Thrown when a simulated run has used up its script: the way a test ends a
// program that would otherwise wait for the operator for ever.
struct SimulationEnded : std::runtime_error {
  SimulationEnded() : std::runtime_error("simulated key script used up") {}
};

struct ScriptedKey {
  int64_t micros;
  std::string key;
};

class SimConsole : public Console {
 public:
  explicit SimConsole(SimClock& clock) : Console(clock), simClock_(clock) {}

  // Keys arrive at virtual times (monotonic microseconds).
  void keyAt(int64_t micros, const std::string& key);
  void keyAfter(int64_t delayMicros, const std::string& key);  // after the last scripted key (or now)
  void typeAfter(int64_t delayMicros, const std::string& text, int64_t spacingMicros = 100000);
  bool scriptDone() const { return script_.empty(); }
  int64_t lastScriptedMicros() const { return lastScripted_; }
  // A screen that waits for a key longer than this past the last scripted key
  // ends the run with SimulationEnded.
  void setIdleLimit(int64_t micros) { idleLimit_ = micros; }
  // Every look for keys takes this long on the virtual clock: the terminal
  // read of a real console, which a pass over a whole typed-ahead text, a
  // look for every key, makes long.
  void setCostOfTakingKeys(int64_t micros) { takingCost_ = micros; }

  int beeps() const { return static_cast<int>(beepTimes_.size()); }
  const std::vector<int64_t>& beepTimes() const { return beepTimes_; }
  int presents() const { return presents_; }
  // Called at every showing of the screen: what the terminal would show then.
  void onPresent(std::function<void()> watcher) { presentWatcher_ = std::move(watcher); }
  void present() override {
    ++presents_;
    if (presentWatcher_) presentWatcher_();
  }

 protected:
  void takeInKeys(std::deque<std::string>& queue) override;
  void waitForInput(int64_t deadlineMicros) override;
  void beforeScreenWait(int64_t deadlineMicros) override;
  void ringBell() override { beepTimes_.push_back(simClock_.monotonicMicros()); }

 private:
  SimClock& simClock_;
  std::deque<ScriptedKey> script_;
  int64_t lastScripted_ = 0;
  int64_t idleLimit_ = 30LL * 1000000LL;
  int64_t takingCost_ = 0;
  std::vector<int64_t> beepTimes_;
  int presents_ = 0;
  std::function<void()> presentWatcher_;
};

struct ToneEvent {
  int64_t micros;
  int hz;  // 0 for off
  bool operator==(const ToneEvent&) const = default;
};

class RecordingTone : public ToneBackend {
 public:
  explicit RecordingTone(Clock& clock) : clock_(clock) {}
  void start(int hz) override { events_.push_back({clock_.monotonicMicros(), hz}); }
  void stop() override { events_.push_back({clock_.monotonicMicros(), 0}); }
  std::string describe() const override { return "recorded"; }
  const std::vector<ToneEvent>& events() const { return events_; }
  void clear() { events_.clear(); }

 private:
  Clock& clock_;
  std::vector<ToneEvent> events_;
};

// The whole simulated platform in one object, for tests and benchmarks.
struct SimPlatform {
  SimPlatform();
  SimClock clock;
  SimConsole console{clock};
  SimulatedPort* port;   // owned by devices
  RecordingTone* tone;   // owned by devices
  std::unique_ptr<Devices> devices;
};

}  // namespace tavrin
