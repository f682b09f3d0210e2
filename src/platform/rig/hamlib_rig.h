#pragma once
// A rig through the Hamlib library: a rig of a given model on a serial port,
// or a running rigctld reached over the network (Hamlib's own network
// client).  The library's messages are kept off the terminal.

#include <memory>
#include <string>

#include "platform/rig/rig_connection.h"
#include "platform/rig/rig_setting.h"

struct s_rig;

namespace tavrin {

class HamlibRig : public RigConnection {
 public:
  explicit HamlibRig(const RigSetting& setting) : setting_(setting) {}
  ~HamlibRig() override;

  bool open(std::string& problem) override;
  void close() override;
  bool read(RigAnswer& answer, std::string& problem) override;
  bool setPtt(bool on, std::string& problem) override;
  bool setFrequency(int64_t hertz, std::string& problem) override;
  bool getPtt(bool& on, std::string& problem) override;
  void emergencyPttOff(bool idle) noexcept override;
  std::string describe() const override;

 private:
  RigSetting setting_;
  s_rig* rig_ = nullptr;
  int networkFd_ = -1;  // the rigctld connection, for the signal path
};

}  // namespace tavrin
