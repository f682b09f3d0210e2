#pragma once
// PTT through the rig's own command (TAVRIN_PTT=rig).  Until the rig is open,
// or when it does not answer, PTT cannot go on: the key then stays up.  The
// link sets the rig's PTT to what the station wants after every connection
// and reads it back after every transmission (rig_connection.h).

#include <memory>
#include <string>

#include "platform/ports/ptt_line.h"
#include "platform/rig/rig_connection.h"

namespace tavrin {

class RigPtt : public PttBackend {
 public:
  explicit RigPtt(std::shared_ptr<RigLink> link) : link_(std::move(link)) { link_->takePttControl(); }
  ~RigPtt() override {
    std::string ignored;
    if (on_) link_->setPtt(false, ignored);
  }
  bool set(bool on) override {
    std::string problem;
    bool done = link_->setPtt(on, problem);
    if (done) on_ = on;
    else fault_ = "PTT through the rig: " + problem + ": nothing is keyed until it answers";
    return done;
  }
  void emergencyOff() noexcept override { link_->emergencyPttOff(); }
  std::string describe() const override { return "the PTT of " + link_->describe(); }
  std::string takeFault() override {
    std::string line;
    line.swap(fault_);
    if (line.empty()) line = link_->takePttFault();
    return line;
  }

 private:
  std::shared_ptr<RigLink> link_;
  bool on_ = false;
  std::string fault_;
};

}  // namespace tavrin
