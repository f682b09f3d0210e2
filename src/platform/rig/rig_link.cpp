#include "platform/rig/rig_connection.h"

namespace tavrin {

namespace {
// Marks a call under way for the signal path, which must not start another.
struct BusyMark {
  explicit BusyMark(std::atomic<bool>& busy) : busy_(busy) { busy_ = true; }
  ~BusyMark() { busy_ = false; }
  std::atomic<bool>& busy_;
};

const char* pttWord(bool on) { return on ? "on" : "off"; }
}  // namespace

RigLink::~RigLink() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (open_) connection_->close();
}

bool RigLink::ensureOpen(std::string& problem) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (open_) return true;
  BusyMark busy(busy_);
  if (!connection_->open(problem)) return false;
  open_ = true;
  // A new connection knows nothing of what the last one was told or left
  // half said: PTT is set to what the station wants before anything else.
  if (pttControlled_) {
    std::string pttProblem;
    if (assertPtt(true, pttProblem)) {
      pttInDoubt_ = false;
    } else {
      pttInDoubt_ = true;
      notePttFault("PTT through the rig: " + pttProblem);
    }
  }
  return true;
}

bool RigLink::read(RigAnswer& answer, std::string& problem) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) {
    problem = "not connected";
    return false;
  }
  BusyMark busy(busy_);
  if (connection_->read(answer, problem)) return true;
  connection_->close();
  open_ = false;
  return false;
}

bool RigLink::setFrequency(int64_t hertz, std::string& problem) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) {
    problem = "not connected";
    return false;
  }
  BusyMark busy(busy_);
  return connection_->setFrequency(hertz, problem);
}

bool RigLink::setPtt(bool on, std::string& problem) {
  // Never wait for an open under way: keying goes on with the key up.
  std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
  if (open_) lock.lock();
  if (!open_) {
    wantedPtt_ = false;  // nothing keys without it
    problem = "not connected";
    return false;
  }
  BusyMark busy(busy_);
  bool done = connection_->setPtt(on, problem);
  // A PTT that did not go on counts as off: the key stays up.
  wantedPtt_ = on && done;
  // A command not answered may yet be carried out when the rig answers
  // again; a transmission's end is read back.  Both on the rig's thread.
  if (!done || !on) putPttInDoubt();
  return done;
}

bool RigLink::settlePtt() {
  if (!pttControlled_ || !pttInDoubt_) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return false;
  BusyMark busy(busy_);
  std::string problem;
  if (assertPtt(false, problem)) {
    pttInDoubt_ = false;
    return true;
  }
  notePttFault("PTT through the rig: " + problem);
  return false;
}

bool RigLink::assertPtt(bool setFirst, std::string& problem) {
  const bool wanted = wantedPtt_;
  bool reported = !wanted;
  std::string unread;
  if (!setFirst && connection_->getPtt(reported, unread) && reported == wanted) return true;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!connection_->setPtt(wanted, problem)) return false;
    // A rig that cannot tell its PTT has at least taken the command.
    if (!connection_->getPtt(reported, unread) || reported == wanted) return true;
  }
  problem = describe() + " still reports PTT " + pttWord(reported) + " after it was set " + pttWord(wanted);
  return false;
}

void RigLink::putPttInDoubt() {
  pttInDoubt_ = true;
  std::lock_guard<std::mutex> lock(faultMutex_);
  if (wakeWatch_) wakeWatch_();
}

void RigLink::onPttInDoubt(std::function<void()> wake) {
  std::lock_guard<std::mutex> lock(faultMutex_);
  wakeWatch_ = std::move(wake);
}

void RigLink::notePttFault(const std::string& fault) {
  std::lock_guard<std::mutex> lock(faultMutex_);
  // Told once, not at every look while it lasts.
  if (fault == lastPttFault_) return;
  lastPttFault_ = fault;
  pttFault_ = fault;
}

std::string RigLink::takePttFault() {
  std::lock_guard<std::mutex> lock(faultMutex_);
  if (!pttInDoubt_) lastPttFault_.clear();
  std::string fault;
  fault.swap(pttFault_);
  return fault;
}

void RigLink::emergencyPttOff() noexcept {
  if (!open_) return;
  connection_->emergencyPttOff(!busy_.load());
}

}  // namespace tavrin
