#pragma once
// Temporary console until the terminal front end lands; replaced by it.
#include "platform/console.h"
namespace tavrin {
class TerminalConsole : public Console {
 public:
  explicit TerminalConsole(Clock& clock) : Console(clock) {}
  bool start(std::string&) { return true; }
  void stop() {}
  void present() override {}
 protected:
  void takeInKeys(std::deque<std::string>&) override {}
  void waitForInput(int64_t deadline) override { clock().sleepUntil(deadline); }
  void ringBell() override {}
};
}  // namespace tavrin
