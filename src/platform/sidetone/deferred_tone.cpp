#include "platform/sidetone/deferred_tone.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <pthread.h>
#include <sched.h>

namespace tavrin {

// The signal path silences the tone through the same word.
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the wanted tone must be lock-free");

DeferredTone::DeferredTone(Opener opener, std::string failureReport)
    : opener_(std::move(opener)), description_("opening"), failureReport_(std::move(failureReport)) {}

DeferredTone::~DeferredTone() { waitUntilOpen(); }

void DeferredTone::beginOpening() {
  if (opening_.joinable() || !opener_) return;
  // The signals go to the program's own threads, whose handlers wait for
  // this one (emergencyStop), never to this one.
  sigset_t all, previous;
  sigfillset(&all);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) sigdelset(&all, fault);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  inLibrary_.store(true);
  opening_ = std::thread([this] { open(); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

bool DeferredTone::waitUntilOpen() {
  if (opening_.joinable()) opening_.join();
  return device_.load(std::memory_order_acquire) != nullptr;
}

void DeferredTone::open() {
  // The keying thread's real-time priority is inherited: a device that takes
  // long to open must not hold up the keying on the core they share.
  sched_param normal{};
  pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
  std::string reason;
  std::unique_ptr<ToneBackend> device = opener_(reason);
  opener_ = nullptr;
  inLibrary_.store(false);
  if (!device) {
    std::lock_guard<std::mutex> lock(textMutex_);
    description_ = "none (" + reason + ")";
    if (!failureReport_.empty()) fault_ = failureReport_ + reason + "; the sidetone is silent this run.";
    return;
  }
  {
    std::lock_guard<std::mutex> lock(textMutex_);
    description_ = device->describe();
  }
  ToneBackend* raw = device.get();
  owned_ = std::move(device);
  device_.store(raw, std::memory_order_release);
  // Set the device to what is wanted now; when the keying changed its mind
  // meanwhile, again, until the hand-over finds the word as it was set.
  uint64_t seen = state_.load(std::memory_order_acquire);
  for (;;) {
    uint32_t hz = static_cast<uint32_t>(seen);
    if (hz > 0) raw->start(static_cast<int>(hz));
    else raw->stop();
    if (state_.compare_exchange_weak(seen, seen | kHandedOver, std::memory_order_acq_rel, std::memory_order_acquire))
      return;
  }
}

void DeferredTone::want(uint32_t hz) {
  uint64_t seen = state_.load(std::memory_order_acquire);
  for (;;) {
    if (seen & kHandedOver) {
      ToneBackend* device = device_.load(std::memory_order_acquire);
      if (hz > 0) device->start(static_cast<int>(hz));
      else device->stop();
      return;
    }
    if (state_.compare_exchange_weak(seen, hz, std::memory_order_acq_rel, std::memory_order_acquire)) return;
  }
}

void DeferredTone::emergencyStop() noexcept {
  // A program that ends while the sound systems are being probed would end
  // holding their locks (the JACK client's shared database among them), and
  // every later client on the machine would wait on them for ever: the end
  // waits for the probing, a few seconds at most.  The key is already up.
  for (int waited = 0; inLibrary_.load() && waited < kMostProbeWaitMillis; ++waited) {
    timespec millisecond{0, 1000000};
    nanosleep(&millisecond, nullptr);
  }
  uint64_t seen = state_.load(std::memory_order_acquire);
  while (!(seen & kHandedOver)) {
    if (state_.compare_exchange_weak(seen, 0, std::memory_order_acq_rel, std::memory_order_acquire)) return;
  }
  device_.load(std::memory_order_acquire)->emergencyStop();
}

std::string DeferredTone::describe() const {
  std::lock_guard<std::mutex> lock(textMutex_);
  return description_;
}

std::string DeferredTone::takeFault() {
  std::lock_guard<std::mutex> lock(textMutex_);
  std::string fault;
  fault.swap(fault_);
  return fault;
}

}  // namespace tavrin
