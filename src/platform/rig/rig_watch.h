#pragma once
// The rig's own thread: opens the rig (which may take seconds), then reads
// its frequency and mode a few times a second and hands each reading on.  A
// rig that stops answering is reported, and looked for again every few
// seconds; nothing here ever waits on the keying thread or makes it wait.
// After each look the rig's PTT is put right where it is in doubt.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/rig/rig_connection.h"

namespace tavrin {

struct RigReport {
  bool answering = false;
  RigAnswer answer;     // when answering
  std::string problem;  // when not
};

class RigWatch {
 public:
  static constexpr int kReadEveryMillis = 500;
  static constexpr int kReopenEveryMillis = 5000;
  // While the rig's PTT is in doubt (a command it did not answer), it is
  // looked for this often, so that PTT is put right soon after it answers.
  static constexpr int kReopenInDoubtMillis = 500;

  RigWatch(std::shared_ptr<RigLink> link, std::function<void(const RigReport&)> report);
  ~RigWatch() { stop(); }

  // One look at the rig (opening it first when it is not open), reported;
  // the milliseconds until the next look is due.  The thread runs this in a
  // loop; tests call it themselves.
  int lookOnce();
  // Asks for the dial to be moved; the watch's thread does it at once (a
  // later ask before it does replaces this one), never the caller.
  void tune(int64_t hertz);
  void start();
  void stop();

 private:
  std::shared_ptr<RigLink> link_;
  std::function<void(const RigReport&)> report_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  int64_t tuneTo_ = 0;  // 0: no move asked for
  bool woken_ = false;  // PTT fell into doubt: look at once
};

}  // namespace tavrin
