#pragma once
// TAVRIN_RIG: which rig, and how it is reached.
//   MODEL:DEVICE[:BAUD]       a rig of that model (the rig library's number,
//                             as `rigctl -l` lists them) on a serial port
//   rigctld[:HOST[:PORT]]     a running rigctld (localhost:4532 by default)

#include <string>

namespace tavrin {

struct RigSetting {
  bool viaRigctld = false;
  int model = 0;
  std::string device;  // the serial port
  int baud = 0;        // 0: the model's own default
  std::string host = "localhost";
  int port = 4532;
};

// False with a message naming the setting and the forms it takes.
bool parseRigSetting(const std::string& text, RigSetting& setting, std::string& message);

}  // namespace tavrin
