/*
 * Plays scripted keys to the program's screens on a virtual clock. keyAt, keyAfter and typeAfter
 * fill a script kept in time order; takeInKeys hands over the keys that have fallen due, and
 * waitForInput moves the clock to the next key or the deadline, whichever comes first. Once the
 * script is empty and the idle limit has passed, the next screen wait ends the run by exception.
 */
#include "platform/setup/sim_platform.h"

#include <algorithm>
#include <ctime>

namespace tavrin {

void SimClock::setUtcNow(int year, int month, int day, int hour, int minute, double second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = 0;
  int64_t seconds = static_cast<int64_t>(timegm(&t));
  // The seconds are added here, tm_sec staying 0, so that their fraction is kept: 12.25 becomes
  // 12250000 microseconds.
  setUtcNow(seconds * 1000000LL + static_cast<int64_t>(second * 1e6 + 0.5));
}

void SimConsole::keyAt(int64_t micros, const std::string& key) {
  ScriptedKey k{micros, key};
  // upper_bound puts a key behind those of the same time, so equal times keep the order of the
  // calls.
  auto it = std::upper_bound(script_.begin(), script_.end(), micros,
                             [](int64_t t, const ScriptedKey& s) { return t < s.micros; });
  script_.insert(it, k);
  lastScripted_ = std::max(lastScripted_, micros);
}

void SimConsole::keyAfter(int64_t delayMicros, const std::string& key) {
  int64_t base = std::max(lastScripted_, simClock_.monotonicMicros());
  keyAt(base + delayMicros, key);
}

void SimConsole::typeAfter(int64_t delayMicros, const std::string& text, int64_t spacingMicros) {
  bool first = true;
  for (char ch : text) {
    keyAfter(first ? delayMicros : spacingMicros, std::string(1, ch));
    first = false;
  }
}

void SimConsole::takeInKeys(std::deque<std::string>& queue) {
  int64_t now = simClock_.monotonicMicros();
  while (!script_.empty() && script_.front().micros <= now) {
    queue.push_back(script_.front().key);
    script_.pop_front();
  }
  // Charged after the taking: a key that falls due within this cost waits for the next look.
  simClock_.advance(takingCost_);
}

void SimConsole::waitForInput(int64_t deadlineMicros) {
  int64_t target = deadlineMicros;
  if (!script_.empty()) target = std::min(target, script_.front().micros);
  simClock_.sleepUntil(target);
}

void SimConsole::beforeScreenWait(int64_t) {
  if (script_.empty() && simClock_.monotonicMicros() > lastScripted_ + idleLimit_) throw SimulationEnded();
}

SimPlatform::SimPlatform() {
  auto simPort = std::make_unique<SimulatedPort>(clock);
  auto recordingTone = std::make_unique<RecordingTone>(clock);
  // Taken before the moves below, which leave both unique_ptrs null.
  port = simPort.get();
  tone = recordingTone.get();
  port->recordWrites(true);
  devices = std::make_unique<Devices>(clock, std::move(simPort), std::move(recordingTone));
}

}  // namespace tavrin
