#include "platform/rig/hamlib_rig.h"

#include <hamlib/rig.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace tavrin {

namespace {

// How long a rig gets to answer one command, and no retries: a rig that has
// gone quiet is told within a second, not after the library's many tries.
constexpr const char* kAnswerTimeoutMs = "800";
constexpr const char* kRetries = "0";

void quietLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { rig_set_debug(RIG_DEBUG_NONE); });
}

std::string libraryError(int code) {
  const char* text = rigerror(code);
  std::string line = text ? text : "error " + std::to_string(code);
  // The library's texts end with a line break and may carry a call trace.
  size_t end = line.find_first_of("\r\n");
  if (end != std::string::npos) line.erase(end);
  return line;
}

bool setConf(RIG* rig, const char* name, const std::string& value) {
  token_t token = rig_token_lookup(rig, name);
  return token != RIG_CONF_END && rig_set_conf(rig, token, value.c_str()) == RIG_OK;
}

}  // namespace

HamlibRig::~HamlibRig() { close(); }

std::string HamlibRig::describe() const {
  if (setting_.viaRigctld) return "rigctld at " + setting_.host + ":" + std::to_string(setting_.port);
  return "rig model " + std::to_string(setting_.model) + " on " + setting_.device;
}

bool HamlibRig::open(std::string& problem) {
  quietLibrary();
  close();
  RIG* rig = rig_init(setting_.viaRigctld ? RIG_MODEL_NETRIGCTL : setting_.model);
  if (!rig) {
    problem = "the rig library knows no model " + std::to_string(setting_.model) + " (rigctl -l lists them)";
    return false;
  }
  std::string path = setting_.viaRigctld ? setting_.host + ":" + std::to_string(setting_.port) : setting_.device;
  setConf(rig, "rig_pathname", path);
  if (setting_.baud > 0) setConf(rig, "serial_speed", std::to_string(setting_.baud));
  setConf(rig, "timeout", kAnswerTimeoutMs);
  setConf(rig, "retry", kRetries);
  int result = rig_open(rig);
  if (result != RIG_OK) {
    problem = describe() + " does not answer (" + libraryError(result) + ")";
    rig_cleanup(rig);
    return false;
  }
  rig_ = rig;
  networkFd_ = setting_.viaRigctld ? rig->state.rigport.fd : -1;
  return true;
}

void HamlibRig::close() {
  if (!rig_) return;
  networkFd_ = -1;
  rig_close(rig_);
  rig_cleanup(rig_);
  rig_ = nullptr;
}

bool HamlibRig::read(RigAnswer& answer, std::string& problem) {
  if (!rig_) {
    problem = "not connected";
    return false;
  }
  freq_t frequency = 0;
  int result = rig_get_freq(rig_, RIG_VFO_CURR, &frequency);
  rmode_t mode = RIG_MODE_NONE;
  pbwidth_t width = 0;
  if (result == RIG_OK) result = rig_get_mode(rig_, RIG_VFO_CURR, &mode, &width);
  if (result != RIG_OK) {
    problem = describe() + " does not answer (" + libraryError(result) + ")";
    return false;
  }
  answer.frequencyHz = static_cast<int64_t>(frequency + 0.5);
  const char* name = rig_strrmode(mode);
  answer.mode = name ? name : "";
  return true;
}

bool HamlibRig::setPtt(bool on, std::string& problem) {
  if (!rig_) {
    problem = "not connected";
    return false;
  }
  int result = rig_set_ptt(rig_, RIG_VFO_CURR, on ? RIG_PTT_ON : RIG_PTT_OFF);
  if (result == -RIG_EINVAL || result == -RIG_ENAVAIL || result == -RIG_ENIMPL) {
    // Connected, but with no PTT to switch (rigctld started without -P).
    problem = describe() + " has no PTT (" + libraryError(result) + "): " +
              (setting_.viaRigctld ? "start rigctld with -P RIG, or " : "") + "choose another TAVRIN_PTT";
    return false;
  }
  if (result != RIG_OK) {
    problem = describe() + " did not switch PTT (" + libraryError(result) + ")";
    return false;
  }
  return true;
}

bool HamlibRig::setFrequency(int64_t hertz, std::string& problem) {
  if (!rig_) {
    problem = "not connected";
    return false;
  }
  int result = rig_set_freq(rig_, RIG_VFO_CURR, static_cast<freq_t>(hertz));
  if (result != RIG_OK) {
    problem = describe() + " did not move its dial (" + libraryError(result) + ")";
    return false;
  }
  return true;
}

bool HamlibRig::getPtt(bool& on, std::string& problem) {
  if (!rig_) {
    problem = "not connected";
    return false;
  }
  ptt_t ptt = RIG_PTT_OFF;
  int result = rig_get_ptt(rig_, RIG_VFO_CURR, &ptt);
  if (result != RIG_OK) {
    problem = describe() + " did not tell its PTT (" + libraryError(result) + ")";
    return false;
  }
  on = ptt != RIG_PTT_OFF;
  return true;
}

void HamlibRig::emergencyPttOff(bool idle) noexcept {
  // rigctld takes a command line on its socket: one write, safe in a signal
  // handler.  A line break first ends any command cut short.
  if (networkFd_ >= 0) {
    static const char kPttOff[] = "\nT 0\n";
    ssize_t ignored = ::write(networkFd_, kPttOff, sizeof kPttOff - 1);
    (void)ignored;
    return;
  }
  // A rig on its own cable: the library's PTT command, when no other call is
  // under way (it would interleave with it).  The key is up already.
  if (rig_ && idle) rig_set_ptt(rig_, RIG_VFO_CURR, RIG_PTT_OFF);
}

}  // namespace tavrin
