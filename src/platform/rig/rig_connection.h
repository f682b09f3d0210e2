#pragma once
// A rig under computer control: its frequency and mode read, its PTT
// switched.  A backend supplies the connection (Hamlib to a rig on a serial
// port or to a running rigctld, or a simulated rig for tests); RigLink makes
// one connection safe to share between the rig's own thread, which reads it,
// and the keying thread, which may switch its PTT.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace tavrin {

struct RigAnswer {
  int64_t frequencyHz = 0;
  std::string mode;  // as the rig library names it: "CW", "CWR", "USB", "PKTUSB"
};

class RigConnection {
 public:
  virtual ~RigConnection() = default;
  // Opening may take seconds (a rig that does not answer): never on the keying path.
  virtual bool open(std::string& problem) = 0;
  virtual void close() = 0;
  virtual bool read(RigAnswer& answer, std::string& problem) = 0;
  virtual bool setPtt(bool on, std::string& problem) = 0;
  // Moves the dial (the current VFO) to `hertz`.
  virtual bool setFrequency(int64_t hertz, std::string& problem) = 0;
  // What the rig says its PTT is.
  virtual bool getPtt(bool& on, std::string& problem) = 0;
  // PTT off from a signal handler, as far as the connection can do it
  // safely; `idle` says no other call is under way on the connection.
  virtual void emergencyPttOff(bool idle) noexcept { (void)idle; }
  // "rigctld at localhost:4532", "model 3073 on /dev/ttyUSB0".
  virtual std::string describe() const = 0;
};

class RigLink {
 public:
  explicit RigLink(std::unique_ptr<RigConnection> connection) : connection_(std::move(connection)) {}
  ~RigLink();

  // Opens it when it is not open; false with the problem.  When the rig's
  // PTT is the station's, the first command on a new connection sets it to
  // what the station wants (off unless it is transmitting).
  bool ensureOpen(std::string& problem);
  // A reading; on failure the connection is closed, to be opened again later.
  bool read(RigAnswer& answer, std::string& problem);
  // The keying thread's PTT: false when the rig is not open (not yet, or
  // lost) or refuses.  A command that was not answered may still be carried
  // out once the rig answers again: it leaves PTT in doubt (see settlePtt).
  bool setPtt(bool on, std::string& problem);
  // False when the rig is not open or refuses; called by the rig's own thread.
  bool setFrequency(int64_t hertz, std::string& problem);
  // The rig's thread, after each look: where PTT is in doubt (a command not
  // answered, a transmission just ended), the rig is asked what its PTT is
  // and set to what the station wants, once more if need be.  True when
  // nothing is left in doubt.
  bool settlePtt();
  // The station switches its transmitter through this rig (TAVRIN_PTT=rig).
  void takePttControl() { pttControlled_ = true; }
  // Whether PTT waits to be confirmed, so that the watch looks again soon.
  bool pttInDoubt() const { return pttInDoubt_; }
  // What went wrong with PTT, once; empty while all is well.
  std::string takePttFault();
  // Called when PTT falls into doubt, from the thread that found it (the
  // watch wakes up for it).
  void onPttInDoubt(std::function<void()> wake);
  void emergencyPttOff() noexcept;
  bool isOpen() const { return open_; }
  std::string describe() const { return connection_->describe(); }
  RigConnection& connection() { return *connection_; }

 private:
  // With the mutex held: the wanted PTT read back and set where it differs
  // (set first, after a new connection); false with the problem.
  bool assertPtt(bool setFirst, std::string& problem);
  void notePttFault(const std::string& fault);
  void putPttInDoubt();

  std::unique_ptr<RigConnection> connection_;
  std::mutex mutex_;              // one call at a time on the connection
  std::atomic<bool> busy_{false};  // a call is under way (for the signal path)
  std::atomic<bool> open_{false};
  std::atomic<bool> pttControlled_{false};
  std::atomic<bool> wantedPtt_{false};  // what the station wants: on only while it transmits
  std::atomic<bool> pttInDoubt_{false};
  std::mutex faultMutex_;  // the fault and the watch's wake-up
  std::string pttFault_;
  std::string lastPttFault_;  // what was told last, not told again while it lasts
  std::function<void()> wakeWatch_;
};

}  // namespace tavrin
