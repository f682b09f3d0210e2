#pragma once
// A rig for tests: answers with what the test sets, or stops answering.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rig/rig_connection.h"

namespace tavrin {

class SimulatedRig : public RigConnection {
 public:
  bool open(std::string& problem) override {
    ++opens;
    if (!answering) problem = "simulated rig does not answer";
    return answering;
  }
  void close() override { ++closes; }
  bool read(RigAnswer& reading, std::string& problem) override {
    if (!answering) {
      problem = "simulated rig does not answer";
      return false;
    }
    carryOutLateCommands();
    reading = answer;
    return true;
  }
  // A rig that does not answer may still carry a command out later, once
  // it answers again (a stalled rigctld): `lateCommands` holds them.
  bool setPtt(bool on, std::string& problem) override {
    if (!answering) {
      if (carriesOutLate) lateCommands.push_back(on);
      problem = "simulated rig does not answer";
      return false;
    }
    carryOutLateCommands();
    pttChanges.push_back(on);
    ptt = on || stuckOn;
    return true;
  }
  bool getPtt(bool& on, std::string& problem) override {
    if (!answering) {
      problem = "simulated rig does not answer";
      return false;
    }
    carryOutLateCommands();
    on = ptt;
    return true;
  }
  bool setFrequency(int64_t hertz, std::string& problem) override {
    if (!answering) {
      problem = "simulated rig does not answer";
      return false;
    }
    answer.frequencyHz = hertz;
    dialMoves.push_back(hertz);
    return true;
  }
  // What it does once it answers again, before the next command.
  void carryOutLateCommands() {
    for (bool late : lateCommands) ptt = late || stuckOn;
    lateCommands.clear();
  }
  void emergencyPttOff(bool idle) noexcept override { emergencyOffs += idle ? 1 : 0; }
  std::string describe() const override { return "simulated rig"; }

  RigAnswer answer{14025000, "CW"};
  bool answering = true;
  int opens = 0;
  int closes = 0;
  int emergencyOffs = 0;
  std::vector<int64_t> dialMoves;
  std::vector<bool> pttChanges;  // the commands it answered
  bool ptt = false;               // its transmitter
  bool carriesOutLate = false;
  bool stuckOn = false;  // takes PTT off, answers, and goes on transmitting
  std::vector<bool> lateCommands;
};

}  // namespace tavrin
