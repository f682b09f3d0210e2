/*
 * Reads the first channel of a sound file into float samples through libsndfile, and writes
 * samples as a mono 16-bit WAV. Reading checks the rate, the channels and length, and the header's
 * claim before it takes in a sample, then compares what arrived with the announced length. Once
 * the file is open, a failure only sets the result and the reason, so that one sf_close serves
 * every outcome and the samples are emptied unless the result is READ.
 */
#include "platform/sound_file.h"

#include <sndfile.h>

#include <cstdio>
#include <cstring>

namespace tavrin {

namespace {

constexpr int kLowestRate = 4000;
constexpr int kHighestRate = 192000;

// libsndfile opens a WAV whose data stops short of what its header says and
// notes "data : <claimed> (should be <present>)" in its log.
bool headerClaimsMoreThanPresent(SNDFILE* file) {
  char log[4096] = {0};
  sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
  for (const char* line = log; line && *line;) {
    long long claimed = 0, present = 0;
    // Both numbers must be found for a line to count: "data : 88200 (should be 44100)" is a
    // truncated file, while a data line without the second number is passed over.
    if (std::sscanf(line, "data : %lld (should be %lld)", &claimed, &present) == 2 && present < claimed)
      return true;
    line = std::strchr(line, '\n');
    if (line) ++line;
  }
  return false;
}

}  // namespace

SoundFileResult readSoundFile(const std::string& path, std::vector<float>& samples, double& sampleRate,
                              std::string& error) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    // There is no handle after a failed open, so the error is asked for with a null one.
    int code = sf_error(nullptr);
    error = sf_strerror(nullptr);
    // A file that libsndfile recognised but found damaged is a sound file gone bad.
    return code == SF_ERR_UNRECOGNISED_FORMAT ? SoundFileResult::NOT_SOUND : SoundFileResult::UNUSABLE;
  }
  SoundFileResult result = SoundFileResult::READ;
  if (info.samplerate < kLowestRate || info.samplerate > kHighestRate) {
    error = "sample rate " + std::to_string(info.samplerate) + " Hz (4000 to 192000 Hz are used)";
    result = SoundFileResult::UNUSABLE;
  } else if (info.channels < 1 || info.frames <= 0) {
    error = "no samples";
    result = SoundFileResult::UNUSABLE;
  } else if (headerClaimsMoreThanPresent(file)) {
    error = "truncated: the file ends before the sound its header announces";
    result = SoundFileResult::UNUSABLE;
  } else {
    // Read in pieces and keep the first channel.
    samples.clear();
    // Frames are interleaved, so the buffer holds 4096 samples for each channel; in stereo, frame
    // 3 has its first channel at index 6.
    std::vector<float> frames(4096 * static_cast<size_t>(info.channels));
    for (;;) {
      sf_count_t got = sf_readf_float(file, frames.data(), 4096);
      if (got <= 0) break;
      for (sf_count_t i = 0; i < got; ++i) samples.push_back(frames[static_cast<size_t>(i) * info.channels]);
    }
    // The loop ends alike on the end of the file and on an error, so the two are told apart here.
    if (sf_error(file) != SF_ERR_NO_ERROR) {
      error = sf_strerror(file);
      result = SoundFileResult::UNUSABLE;
    } else if (static_cast<sf_count_t>(samples.size()) < info.frames) {
      error = "truncated: " + std::to_string(samples.size()) + " of " + std::to_string(info.frames) +
              " samples could be read";
      result = SoundFileResult::UNUSABLE;
    }
    // Also set when the reading failed, but left untouched when an earlier check did.
    sampleRate = info.samplerate;
  }
  sf_close(file);
  if (result != SoundFileResult::READ) samples.clear();
  return result;
}

bool writeWaveFile(const std::string& path, const std::vector<float>& samples, int sampleRate, std::string& error) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) {
    error = sf_strerror(nullptr);
    return false;
  }
  // Clip rather than wrap round.
  int clipping = SF_TRUE;
  sf_command(file, SFC_SET_CLIPPING, &clipping, sizeof clipping);
  sf_count_t written = sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  bool ok = written == static_cast<sf_count_t>(samples.size());
  // The text must be fetched while the handle is still open.
  if (!ok) error = sf_strerror(file);
  // sf_close stands first in the condition so that it runs even after a failed write. Its own
  // failure counts only when the write went well, which keeps the earlier reason.
  if (sf_close(file) != 0 && ok) {
    error = "cannot finish the file";
    ok = false;
  }
  return ok;
}

}  // namespace tavrin
