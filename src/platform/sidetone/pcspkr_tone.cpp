#include "platform/sidetone/pcspkr_tone.h"

#include <fcntl.h>
#include <linux/input.h>

#include <cerrno>

namespace tavrin {

std::unique_ptr<PcSpeakerTone> PcSpeakerTone::open(SystemCalls& calls, const std::string& path,
                                                   std::string& message) {
  // Never waited on: a FIFO or a terminal named here opens at once or not at all.
  int fd = calls.open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
  if (fd >= 0) return std::unique_ptr<PcSpeakerTone>(new PcSpeakerTone(calls, path, fd));
  switch (-fd) {
    case ENOENT:
    case ENODEV:
      message = path + ": missing: sudo modprobe pcspkr";
      break;
    case EACCES:
    case EPERM:
      message = path + ": permission denied: sudo usermod -aG input $USER";
      break;
    default:
      message = path + ": " + errorText(fd);
  }
  return nullptr;
}

PcSpeakerTone::~PcSpeakerTone() {
  sound(0);  // the speaker keeps sounding until told otherwise
  calls_.close(fd_);
}

void PcSpeakerTone::sound(int hz) {
  if (lost_) return;
  input_event event{};
  event.type = EV_SND;
  event.code = SND_TONE;
  event.value = hz > 0 ? hz : 0;
  // A speaker that stops answering only silences the sidetone; keying goes on.
  if (calls_.write(fd_, &event, sizeof event) < 0) lost_ = true;
}

}  // namespace tavrin
