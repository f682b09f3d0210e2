#pragma once
// A rig under computer control: its frequency and mode read, its PTT
// switched.  A backend supplies the connection (Hamlib to a rig on a serial
// port or to a running rigctld, or a simulated rig for tests); RigLink makes
// one connection safe to share between the rig's own thread, which reads it,
// and the keying thread, which may switch its PTT.

#include <atomic>
#include <cstdint>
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

  // Opens it when it is not open; false with the problem.
  bool ensureOpen(std::string& problem);
  // A reading; on failure the connection is closed, to be opened again later.
  bool read(RigAnswer& answer, std::string& problem);
  // False when the rig is not open (not yet, or lost) or refuses.
  bool setPtt(bool on, std::string& problem);
  // False when the rig is not open or refuses; called by the rig's own thread.
  bool setFrequency(int64_t hertz, std::string& problem);
  void emergencyPttOff() noexcept;
  bool isOpen() const { return open_; }
  std::string describe() const { return connection_->describe(); }
  RigConnection& connection() { return *connection_; }

 private:
  std::unique_ptr<RigConnection> connection_;
  std::mutex mutex_;              // one call at a time on the connection
  std::atomic<bool> busy_{false};  // a call is under way (for the signal path)
  std::atomic<bool> open_{false};
};

}  // namespace tavrin
