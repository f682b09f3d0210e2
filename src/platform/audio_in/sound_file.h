#pragma once
// Sound files through libsndfile (WAV, FLAC, OGG, MP3 and the other formats
// it reads): the first channel, at the file's own sample rate, played from
// the disk as it goes so that a long recording takes no memory to speak of.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/time/clock.h"
#include "platform/audio_in/sample_replay.h"

namespace tavrin {

enum class SoundFileResult {
  READ,       // the file is open and checked
  NOT_SOUND,  // not a sound file at all (it may be text); `error` says what libsndfile found
  UNUSABLE,   // a sound file that cannot be used (truncated, damaged, no samples); `error` says why
};

class SoundFileReplay : public Recording {
 public:
  // Reads the whole file through once and opens it for playing: the
  // recording is what the decoder delivers.  A file that delivers less than
  // its header announces (a cut WAV or FLAC), an Ogg file that lost its end
  // and one the decoder stops on with an error are UNUSABLE, saying how far
  // they read.  An MPEG stream announces no length of its own: an MP3 plays
  // all its frames, and is UNUSABLE only when its last frame is cut short.  `fd` is the file open for reading (a plain file: the caller
  // looked), taken over and closed when done; `path` names it.
  static SoundFileResult open(Clock& clock, const std::string& path, int fd, std::unique_ptr<SoundFileReplay>& replay,
                              std::string& error);
  ~SoundFileReplay() override;
  // How many channels the file holds, and how many of them each frame
  // delivers (the first only, unless told more before the first samples
  // are taken: an I/Q file's two, interleaved).
  int fileChannels() const { return channels_; }
  int channelsDelivered() const { return kept_; }
  void deliverChannels(int count) { kept_ = std::clamp(count, 1, channels_); }

 protected:
  size_t read(std::vector<float>& out, size_t from, size_t count) override;

 private:
  SoundFileReplay(Clock& clock, void* file, int channels, double rate, size_t frames, const std::string& path);

  void* file_;  // SNDFILE
  int channels_;
  int kept_ = 1;
  size_t position_ = 0;
  std::vector<float> frames_;
  // Read ahead of what is asked (a few hundred samples a pass): the file is
  // read in large pieces, not a small read for every pass.
  std::vector<float> ahead_;  // the channels delivered of frames read and not yet handed out
  size_t aheadTaken_ = 0;
};

// Writes mono 16-bit samples (clipped to +-1) as a WAV file; false with the reason.
bool writeWaveFile(const std::string& path, const std::vector<float>& samples, int sampleRate, std::string& error);

}  // namespace tavrin
