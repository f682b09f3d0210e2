#pragma once
// RealtimeKit on the system bus, reached through sd-bus.

#include <memory>
#include <string>

#include "platform/time/realtime.h"

namespace tavrin {

// Null, with the reason, when there is no system bus or the program was
// built without sd-bus.
std::unique_ptr<RealtimeKit> connectSystemRealtimeKit(std::string& why);

}  // namespace tavrin
