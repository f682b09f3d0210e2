/*
 * Reaches RealtimeKit over the system bus: the connect function opens a connection and hands it to
 * an object whose blocking calls read the kit's properties and ask for a thread's priority.
 * Failures come back as null or false with a text the caller can show. Built without sd-bus,
 * connecting just fails with a reason.
 */
#include "platform/time/realtime_kit.h"

#ifdef TAVRIN_HAVE_SDBUS
#include <systemd/sd-bus.h>
#endif

#include <cstring>

namespace tavrin {

#ifdef TAVRIN_HAVE_SDBUS

namespace {

constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kObject = "/org/freedesktop/RealtimeKit1";
constexpr const char* kInterface = "org.freedesktop.RealtimeKit1";
// A bus that does not answer must not hold up the start of the program.
constexpr uint64_t kCallTimeoutMicros = 1000000;

// Takes the bus's message first, then the error's name, then the errno text; result is a negative
// errno, so -13 is looked up as 13.
std::string busError(const sd_bus_error& error, int result) {
  if (error.message) return error.message;
  if (error.name) return error.name;
  return std::strerror(-result);
}

class SystemBusKit : public RealtimeKit {
 public:
  // Takes over the caller's reference to the bus, which the destructor gives up.
  explicit SystemBusKit(sd_bus* bus) : bus_(bus) {}
  ~SystemBusKit() override { sd_bus_flush_close_unref(bus_); }

  bool property(const std::string& name, int64_t& value, std::string& error) override {
    sd_bus_error failure = SD_BUS_ERROR_NULL;
    int result;
    // MaxRealtimePriority is a 32-bit integer, RTTimeUSecMax a 64-bit one.
    if (name == "RTTimeUSecMax") {
      // sd-bus writes through an untyped pointer, eight bytes for 'x' and four for 'i', so the
      // variable's width must match the type letter.
      int64_t wide = 0;
      result = sd_bus_get_property_trivial(bus_, kService, kObject, kInterface, name.c_str(), &failure, 'x', &wide);
      value = wide;
    } else {
      int32_t narrow = 0;
      result = sd_bus_get_property_trivial(bus_, kService, kObject, kInterface, name.c_str(), &failure, 'i', &narrow);
      value = narrow;
    }
    // Copies the text before the next call frees the strings in failure.
    if (result < 0) error = busError(failure, result);
    sd_bus_error_free(&failure);
    return result >= 0;
  }

  bool makeThreadRealtime(uint64_t threadId, uint32_t priority, std::string& error) override {
    sd_bus_error failure = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // "tu" tells sd-bus to read a 64-bit and then a 32-bit unsigned argument; the variadic call
    // converts neither, so the parameter types must stay in step.
    int result = sd_bus_call_method(bus_, kService, kObject, kInterface, "MakeThreadRealtime", &failure, &reply, "tu",
                                    threadId, priority);
    if (result < 0) error = busError(failure, result);
    sd_bus_error_free(&failure);
    sd_bus_message_unref(reply);
    return result >= 0;
  }

 private:
  sd_bus* bus_;
};

}  // namespace

std::unique_ptr<RealtimeKit> connectSystemRealtimeKit(std::string& why) {
  sd_bus* bus = nullptr;
  int result = sd_bus_open_system(&bus);
  if (result < 0) {
    why = std::string("no system bus (") + std::strerror(-result) + ")";
    return nullptr;
  }
  sd_bus_set_method_call_timeout(bus, kCallTimeoutMicros);
  return std::make_unique<SystemBusKit>(bus);
}

#else

std::unique_ptr<RealtimeKit> connectSystemRealtimeKit(std::string& why) {
  why = "built without sd-bus";
  return nullptr;
}

#endif

}  // namespace tavrin
