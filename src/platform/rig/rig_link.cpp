#include "platform/rig/rig_connection.h"

namespace tavrin {

namespace {
// Marks a call under way for the signal path, which must not start another.
struct BusyMark {
  explicit BusyMark(std::atomic<bool>& busy) : busy_(busy) { busy_ = true; }
  ~BusyMark() { busy_ = false; }
  std::atomic<bool>& busy_;
};
}  // namespace

RigLink::~RigLink() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (open_) connection_->close();
}

bool RigLink::ensureOpen(std::string& problem) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (open_) return true;
  BusyMark busy(busy_);
  open_ = connection_->open(problem);
  return open_;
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
  if (!open_) {
    problem = "not connected";
    return false;
  }
  lock.lock();
  if (!open_) {
    problem = "not connected";
    return false;
  }
  BusyMark busy(busy_);
  return connection_->setPtt(on, problem);
}

void RigLink::emergencyPttOff() noexcept {
  if (!open_) return;
  connection_->emergencyPttOff(!busy_.load());
}

}  // namespace tavrin
