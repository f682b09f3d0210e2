#pragma once
// A sidetone whose device opens on a thread of its own: opening a sound card
// (probing every sound system PortAudio knows) takes tens of milliseconds,
// and the first screen does not wait for it.  Until the device is open the
// keying's start and stop only note what is wanted, one atomic word that
// never waits; the opening thread sets the device to it as soon as it can,
// then hands the device over, and from then on start and stop go straight
// to it.  A tone asked for before the device was ready sounds the moment it
// is; one stopped meanwhile never sounds.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ports/devices.h"

namespace tavrin {

class DeferredTone : public ToneBackend {
 public:
  // Gives the device, or null with the reason it could not be opened.
  using Opener = std::function<std::unique_ptr<ToneBackend>(std::string& reason)>;

  // `failureReport` is told to the operator (before the reason) when the
  // opening fails; empty for a device nobody asked for by name, which then
  // stays silent without a word.  Nothing opens before beginOpening.
  DeferredTone(Opener opener, std::string failureReport);
  ~DeferredTone() override;

  // Starts the opening thread; once only.  Called when the terminal is
  // taken over: the sound libraries' diagnostics are kept off stderr while
  // they probe, and a message the program writes there before (a terminal
  // it cannot use) must not be lost with them.
  void beginOpening();

  void start(int hz) override { want(hz > 0 ? static_cast<uint32_t>(hz) : 0); }
  void stop() override { want(0); }
  void emergencyStop() noexcept override;
  std::string describe() const override;
  std::string takeFault() override;

  // Waits for the opening to end: true when a device is open.  For tests
  // and for the end of the program, never for the keying.
  bool waitUntilOpen();

 private:
  void want(uint32_t hz);
  void open();

  // The tone wanted (its pitch, 0 for none) in the low half; kHandedOver
  // once the device takes start and stop straight.
  static constexpr uint64_t kHandedOver = uint64_t{1} << 32;
  std::atomic<uint64_t> state_{0};
  std::atomic<ToneBackend*> device_{nullptr};  // set once open; owned by owned_
  // The opener is inside the sound library (the signal path waits for it).
  std::atomic<bool> inLibrary_{false};
  static constexpr int kMostProbeWaitMillis = 3000;
  Opener opener_;
  std::unique_ptr<ToneBackend> owned_;
  mutable std::mutex textMutex_;
  std::string description_;
  std::string fault_;
  std::string failureReport_;
  std::thread opening_;
};

}  // namespace tavrin
