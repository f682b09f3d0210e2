#pragma once
// The receive line of a serial port as the driver reports it: a thread of
// its own waits in TIOCMIWAIT until the receive line changes and samples it
// (TIOCMGET) the moment it wakes, timed by the monotonic clock.  A driver
// that cannot report changes is read every PolledReceiveLine period instead,
// only while a reception is listening (and then, as on a parallel port, at
// the cost of a core).  The watch uses a descriptor of
// its own, so the port may close its own at any time; the thread then ends
// at its next wake.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/time/clock.h"
#include "platform/lines/line_change_log.h"
#include "platform/lines/receive_line.h"
#include "platform/files/system_calls.h"

namespace tavrin {

class SerialLineWatch {
 public:
  // `fd` is the watch's own descriptor of the port; it is closed with the watch.
  SerialLineWatch(SystemCalls& calls, Clock& clock, int fd, int receiveBits);
  ~SerialLineWatch();
  SerialLineWatch(const SerialLineWatch&) = delete;
  SerialLineWatch& operator=(const SerialLineWatch&) = delete;

  // Samples the line into the listening reception's log, if there is one.
  void sample();
  // One wait for the driver's report of a change (or one polling period),
  // then a sample.  False when the watch is over: the port closed, or the
  // descriptor failed for good.
  bool watchOnce();
  // The thread's whole life: watchOnce until it says the watch is over.
  void watchUntilClosed();

  // A reception starts or stops listening.
  void listen(std::shared_ptr<LineChangeLog> log);
  void stopListening();
  // The port is closing: no more samples.
  void close();
  bool polling();

 private:
  int readLine();

  SystemCalls& calls_;
  Clock& clock_;
  const int fd_;
  const int receiveBits_;
  int lastReading_ = 0;
  std::mutex readMutex_;  // one sample at a time (the watch's thread, the reception's looks)
  std::mutex mutex_;
  std::condition_variable listening_;
  std::shared_ptr<LineChangeLog> log_;
  bool closed_ = false;
  bool polling_ = false;  // the driver cannot report changes
};

// The line a reception opens: the watch's samples, and one more at every
// look, so that a change the driver's report missed (one that came between
// its wake and its next wait) is found at the latest then.
class SerialReceiveLine : public LineChanges {
 public:
  SerialReceiveLine(std::shared_ptr<SerialLineWatch> watch, Clock& clock);
  ~SerialReceiveLine() override;
  std::optional<LineChange> changeAfter(int64_t afterMicros, int64_t& knownUntilMicros) override;

 private:
  std::shared_ptr<SerialLineWatch> watch_;
  std::shared_ptr<LineChangeLog> log_;
};

}  // namespace tavrin
