#include "platform/sidetone/deferred_tone.h"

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
  opening_ = std::thread([this] { open(); });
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
