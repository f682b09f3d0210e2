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
    reading = answer;
    return true;
  }
  bool setPtt(bool on, std::string& problem) override {
    if (!answering) {
      problem = "simulated rig does not answer";
      return false;
    }
    pttChanges.push_back(on);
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
  void emergencyPttOff(bool idle) noexcept override { emergencyOffs += idle ? 1 : 0; }
  std::string describe() const override { return "simulated rig"; }

  RigAnswer answer{14025000, "CW"};
  bool answering = true;
  int opens = 0;
  int closes = 0;
  int emergencyOffs = 0;
  std::vector<bool> pttChanges;
  std::vector<int64_t> dialMoves;
};

}  // namespace tavrin
