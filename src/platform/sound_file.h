#pragma once
// Sound files through libsndfile (WAV, FLAC, OGG, MP3 and the other formats
// it reads): the first channel, at the file's own sample rate.

#include <string>
#include <vector>

namespace tavrin {

enum class SoundFileResult {
  READ,           // samples and rate are filled in
  NOT_SOUND,      // not a sound file at all (it may be text); `error` says what libsndfile found
  UNUSABLE,       // a sound file that cannot be used (truncated, damaged, no samples); `error` says why
};

SoundFileResult readSoundFile(const std::string& path, std::vector<float>& samples, double& sampleRate,
                              std::string& error);

// Writes mono 16-bit samples (clipped to +-1) as a WAV file; false with the reason.
bool writeWaveFile(const std::string& path, const std::vector<float>& samples, int sampleRate, std::string& error);

}  // namespace tavrin
