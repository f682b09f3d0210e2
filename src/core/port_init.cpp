#include "core/port_init.h"

#include "core/station.h"

namespace tavrin {

void initPort(Station& station) {
  int port = static_cast<int>(station.config.portAddress);
  // The key line is released before anything can be keyed, and it is what
  // every way out of the program releases again.
  station.devices.setKeyRegister(port, station.keyUpLevel);
  station.devices.portWrite(port, station.keyUpLevel);
  station.controlPort = port + 2;
  station.devices.portWrite(station.controlPort, 0);
  int v = station.devices.portRead(station.controlPort);
  if (v % 2 == 0) {
    station.rxIdleLevel = v;
    station.rxMarkLevel = v + 1;
  } else {
    station.rxMarkLevel = v;
    station.rxIdleLevel = v - 1;
  }
}

}  // namespace tavrin
