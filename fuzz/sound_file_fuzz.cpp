// The sound-file reader on arbitrary bytes, as TAVRIN_RX hands it a file:
// libsndfile's open, the whole-file check, and the first samples played.
// Whatever it accepts has a usable rate and delivers no more samples than
// it announced.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio_in/sound_file.h"
#include "platform/setup/sim_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A real descriptor, as the program gives libsndfile one.
  int fd = memfd_create("sound", MFD_CLOEXEC);
  if (fd < 0) return 0;
  for (size_t done = 0; done < size;) {
    ssize_t wrote = ::write(fd, data + done, size - done);
    if (wrote <= 0) {
      ::close(fd);
      return 0;
    }
    done += static_cast<size_t>(wrote);
  }
  ::lseek(fd, 0, SEEK_SET);
  tavrin::SimClock clock;
  std::unique_ptr<tavrin::SoundFileReplay> replay;
  std::string error;
  tavrin::SoundFileResult result = tavrin::SoundFileReplay::open(clock, "fuzz", fd, replay, error);
  if (result != tavrin::SoundFileResult::READ) {
    if (replay || error.empty()) std::abort();
    return 0;
  }
  if (!replay || replay->sampleRate() < 4000 || replay->sampleRate() > 192000) std::abort();
  // The first tenth of a second, then the rest of a second.
  std::vector<float> samples;
  replay->takeSamples(samples, clock.monotonicMicros());
  clock.advance(100000);
  replay->takeSamples(samples, clock.monotonicMicros());
  clock.advance(900000);
  replay->takeSamples(samples, clock.monotonicMicros());
  if (samples.size() > replay->size()) std::abort();
  return 0;
}
