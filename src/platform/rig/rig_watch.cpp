#include "platform/rig/rig_watch.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <utility>

namespace tavrin {

RigWatch::RigWatch(std::shared_ptr<RigLink> link, std::function<void(const RigReport&)> report)
    : link_(std::move(link)), report_(std::move(report)) {
  link_->onPttInDoubt([this] {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      woken_ = true;
    }
    wake_.notify_all();
  });
}

int RigWatch::lookOnce() {
  // A move asked for is taken now, done or not: a rig not open has its dial
  // where the operator will find it.
  int64_t tuneTo = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(tuneTo, tuneTo_);
  }
  RigReport report;
  const int reopenMillis = link_->pttInDoubt() ? kReopenInDoubtMillis : kReopenEveryMillis;
  if (!link_->ensureOpen(report.problem)) {
    report_(report);
    return reopenMillis;
  }
  // A dial that will not move is no lost rig: the reading after it tells.
  std::string ignored;
  if (tuneTo > 0) link_->setFrequency(tuneTo, ignored);
  report.answering = link_->read(report.answer, report.problem);
  if (report.answering) link_->settlePtt();
  report_(report);
  // A rig that stopped answering has been let go: look for it again soon.
  return report.answering ? kReadEveryMillis : reopenMillis;
}

void RigWatch::start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] {
    // Signals from outside go to the keying thread, whose handler puts the
    // key up and PTT off; faults of this thread's own stay its own.
    sigset_t outside;
    sigfillset(&outside);
    for (int own : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) sigdelset(&outside, own);
    pthread_sigmask(SIG_BLOCK, &outside, nullptr);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      lock.unlock();
      int wait = lookOnce();
      lock.lock();
      wake_.wait_for(lock, std::chrono::milliseconds(wait), [this] { return stopping_ || tuneTo_ > 0 || woken_; });
      woken_ = false;
    }
  });
}

void RigWatch::tune(int64_t hertz) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tuneTo_ = hertz;
  }
  wake_.notify_all();
}

void RigWatch::stop() {
  link_->onPttInDoubt(nullptr);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace tavrin
