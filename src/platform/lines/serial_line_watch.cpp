#include "platform/lines/serial_line_watch.h"

#include <sys/ioctl.h>
#include <sys/prctl.h>

#include <cerrno>
#include <cstdint>

#include "platform/lines/polled_receive_line.h"

namespace tavrin {

SerialLineWatch::SerialLineWatch(SystemCalls& calls, Clock& clock, int fd, int receiveBits)
    : calls_(calls), clock_(clock), fd_(fd), receiveBits_(receiveBits) {}

SerialLineWatch::~SerialLineWatch() { calls_.close(fd_); }

int SerialLineWatch::readLine() {
  int lines = 0;
  // A failed read keeps the last reading: the port's own reads report a lost device.
  if (calls_.ioctl(fd_, TIOCMGET, &lines) >= 0) lastReading_ = (lines & receiveBits_) ? 1 : 0;
  return lastReading_;
}

void SerialLineWatch::sample() {
  std::shared_ptr<LineChangeLog> log;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_ || !log_) return;
    log = log_;
  }
  // The reading is kept for the next failed read: one sampler at a time.
  std::lock_guard<std::mutex> lock(readMutex_);
  log->sample([this] { return readLine(); });
}

bool SerialLineWatch::watchOnce() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Polling costs a wake every few microseconds: only while someone listens.
    listening_.wait(lock, [this] { return closed_ || !polling_ || log_; });
    if (closed_) return false;
  }
  if (!polling()) {
    void* lines = reinterpret_cast<void*>(static_cast<uintptr_t>(receiveBits_));
    int result = calls_.ioctl(fd_, TIOCMIWAIT, lines);
    if (result == -EINVAL || result == -ENOTTY || result == -ENOSYS) {
      // From here on the thread watches the clock: no real-time priority for that.
      scheduleThisThreadOrdinarily();
      std::lock_guard<std::mutex> lock(mutex_);
      polling_ = true;
    } else if (result < 0 && result != -EINTR) {
      return false;  // the device is gone
    }
  }
  // As the poller does: a period this short is kept by watching the clock.
  if (polling()) clock_.spinUntil(clock_.monotonicMicros() + PolledReceiveLine::kDefaultPeriodMicros);
  sample();
  std::lock_guard<std::mutex> lock(mutex_);
  return !closed_;
}

void SerialLineWatch::watchUntilClosed() {
  // Short sleeps while polling: ask the kernel for no timer slack on this thread.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  while (watchOnce()) {
  }
}

void SerialLineWatch::listen(std::shared_ptr<LineChangeLog> log) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    log_ = std::move(log);
  }
  listening_.notify_all();
}

void SerialLineWatch::stopListening() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.reset();
}

void SerialLineWatch::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    log_.reset();
  }
  listening_.notify_all();
}

bool SerialLineWatch::polling() {
  std::lock_guard<std::mutex> lock(mutex_);
  return polling_;
}

SerialReceiveLine::SerialReceiveLine(std::shared_ptr<SerialLineWatch> watch, Clock& clock)
    : watch_(std::move(watch)), log_(std::make_shared<LineChangeLog>(clock)) {
  watch_->listen(log_);
  watch_->sample();  // the opening
}

SerialReceiveLine::~SerialReceiveLine() { watch_->stopListening(); }

std::optional<LineChange> SerialReceiveLine::changeAfter(int64_t afterMicros, int64_t& knownUntilMicros) {
  watch_->sample();
  return log_->changeAfter(afterMicros, knownUntilMicros);
}

}  // namespace tavrin
