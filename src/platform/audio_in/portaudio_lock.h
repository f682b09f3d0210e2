#pragma once
// PortAudio's set-up calls (initialising, opening and closing streams,
// terminating) are not safe from two threads at once, and the sidetone's
// device opens on a thread of its own while the capture may open or close
// on the program's.  Every such call, and the quieting of stderr around it,
// holds this lock.

#include <mutex>

namespace tavrin {

inline std::mutex& portAudioLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace tavrin
